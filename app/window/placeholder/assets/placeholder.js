// The placeholder page's one check: is the page inside the desktop window, in
// a secure context, with the bridge to the application present?
const state = document.getElementById('bridge-state');
const bridge = window.__VRK__;
document.documentElement.dataset.shell = bridge ? 'desktop' : 'demo';
if (!bridge) {
  state.textContent = 'Страница открыта вне окна приложения.';
} else if (!window.isSecureContext) {
  state.textContent = 'Страница открыта в небезопасном контексте.';
} else {
  state.textContent = 'Окно готово, связь с приложением есть.';
}
