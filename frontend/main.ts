// Page start-up: keep the page from scrolling as a whole, apply the theme, mark the
// mode on the root element and mount the right top-level view for the mode.

import { mount } from 'svelte';
import '@fontsource-variable/onest';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/500.css';
import './settings/tokens.css';
import './shell/app.css';
import { detectOs, mode } from './client/mode';
import { followTheme } from './settings/theme';
import { exposeDemoEmit } from './client/demo/bus';
import { startWebVersion } from './client/web/session';
import { registerMeetingLinks } from './mail/meetingLink';
import AppRoot from './shell/AppRoot.svelte';

const resetScroll = () => {
  if (window.scrollX || window.scrollY) window.scrollTo(0, 0);
  for (const el of [document.documentElement, document.body]) {
    if (el.scrollTop || el.scrollLeft) {
      el.scrollTop = 0;
      el.scrollLeft = 0;
    }
  }
};
window.addEventListener('scroll', resetScroll, { passive: true });
document.addEventListener('scroll', resetScroll, { passive: true, capture: false });

followTheme();
registerMeetingLinks();
const root = document.documentElement;
root.dataset.shell = mode;
root.dataset.os = detectOs(navigator.platform ?? '', navigator.userAgent);

const target = document.getElementById('app')!;

async function start(): Promise<void> {
  if (mode === 'demo') exposeDemoEmit();
  if (mode !== 'web') {
    mount(AppRoot, { target });
    return;
  }
  const outcome = await startWebVersion();
  if (outcome.screen === 'app') {
    mount(AppRoot, { target });
    return;
  }
  // The sign-in and administration screens come with their own views; until then the
  // page says plainly what is needed.
  const { default: WebGate } = await import('./shell/WebGate.svelte');
  mount(WebGate, { target, props: { screen: outcome.screen, notice: outcome.screen === 'signin' ? outcome.notice : '' } });
}

void start();
