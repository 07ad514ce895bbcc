// Where a popup of a field goes: below the field, or above it when there is not room
// for its height below and more room above; kept 8 pixels inside the window.

export function placePopup(field: DOMRect, width: number, height: number, win = { w: window.innerWidth, h: window.innerHeight }) {
  const margin = 8;
  const below = win.h - field.bottom;
  const above = field.top;
  const up = below < height && above > below;
  const top = up ? Math.max(margin, field.top - height - 4) : Math.min(field.bottom + 4, win.h - margin - Math.min(height, below));
  const left = Math.min(Math.max(margin, field.left), Math.max(margin, win.w - width - margin));
  return { top, left, up };
}
