// A bare page holding only the letter body view, for the hostile-letter tests: the test
// calls `showLetter` and reads what the letter could reach. Links the view opens land in
// `openedLinks` instead of a browser window. The sanitiser itself is there for the benchmark,
// and the signature pictures' drawing for the tests that need a real canvas.
import { mount, unmount } from 'svelte';
import LetterBody from '../../mail/LetterBody.svelte';
import { sanitiseLetter } from '../../mail/letterSanitize';
import { brandMark, shrinkPicture } from '../../writing/signatureTemplates';

declare global {
  interface Window {
    showLetter: (html: string, id: number) => void; openedLinks: string[]; sanitiseLetter: typeof sanitiseLetter;
    brandMark: typeof brandMark; shrinkPicture: typeof shrinkPicture;
  }
}

window.openedLinks = [];
window.sanitiseLetter = sanitiseLetter;
window.brandMark = brandMark;
window.shrinkPicture = shrinkPicture;
window.open = ((url: string) => { window.openedLinks.push(String(url)); return null; }) as typeof window.open;
let shown: ReturnType<typeof mount> | null = null;
window.showLetter = (html, id) => {
  if (shown) void unmount(shown);
  shown = mount(LetterBody, { target: document.getElementById('letter')!, props: { html, letterId: id } });
};
