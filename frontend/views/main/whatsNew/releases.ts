// The release notes compiled into the page, in the UI language, and the dialogs that show them.
import germanText from './changelog.de.md?raw';
import englishText from './changelog.en.md?raw';
import { commands } from '../../../bridge/commands';
import { language } from '../../../kit/i18n/locale.svelte';
import { reducedMotion } from '../../../kit/layers/motion';
import { localStorageOrNull } from '../window.svelte';
import { parseChangelog, releasesFor, type Release } from './changelog';
import { automaticDigest, storeLastSeen, WhatsNewDialog } from './whatsNew.svelte';

const german = parseChangelog(germanText);
const english = parseChangelog(englishText);

export const currentReleases = (): Release[] => releasesFor(language(), german, english);

/** A dialog of its own, for the main window or the About pane. */
export function createWhatsNewDialog(): WhatsNewDialog {
  return new WhatsNewDialog({
    fetchMedia: (version, file) => commands.whatsNewMedia(version, file),
    releases: currentReleases,
    createUrl: (blob) => URL.createObjectURL(blob),
    revokeUrl: (url) => URL.revokeObjectURL(url),
    reducedMotion,
  });
}

/** The check at the main window's start: shows the notes not seen yet; closing marks them seen. */
export async function showUnseenNotes(dialog: WhatsNewDialog, running: string): Promise<void> {
  const storage = localStorageOrNull();
  const digest = await automaticDigest(running, {
    storage,
    fromSwift: () => commands.whatsNewFromSwift(),
    releases: currentReleases(),
  });
  if (digest) dialog.show(digest, () => storeLastSeen(storage, running));
}
