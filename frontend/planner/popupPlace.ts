// Where a popup of a field or a button goes: below it, or above it when there is room
// enough there; kept 8 pixels inside the window.

export function placePopup(field: DOMRect, width: number, height: number, win = { w: window.innerWidth, h: window.innerHeight }) {
  const margin = 8;
  const below = win.h - field.bottom;
  const above = field.top;
  const up = below < height && above > below;
  const top = up ? Math.max(margin, field.top - height - 4) : Math.min(field.bottom + 4, win.h - margin - Math.min(height, below));
  const left = Math.min(Math.max(margin, field.left), Math.max(margin, win.w - width - margin));
  return { top, left, up };
}

/**
 * A list popup of a button (the request history): above when there are at least 220 pixels
 * there or more than below, at most 400 wide, 160 to 420 high as the room allows.
 */
export function placeListPopup(button: DOMRect, win = { w: window.innerWidth, h: window.innerHeight }) {
  const margin = 8, gap = 4;
  const above = button.top - gap - margin;
  const below = win.h - button.bottom - gap - margin;
  const up = above >= 220 || above > below;
  const width = Math.min(400, win.w - 2 * margin);
  const height = Math.min(420, Math.max(160, up ? above : below));
  const left = Math.min(Math.max(margin, button.right - width), win.w - width - margin);
  return up ? { up, left, width, height, bottom: win.h - button.top + gap } : { up, left, width, height, top: button.bottom + gap };
}
