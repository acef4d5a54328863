// The picker's "new project" action. The main window's client and project pages provide the
// new-project dialog; the picker only asks it for a client and passes a created project on.

export interface CreatedProject {
  projectId: string;
  clientId: string;
}

/** Opens the new-project dialog for a client (or none) and gives the created project, or null
 *  when the user cancelled. */
export type NewProjectDialog = (clientId: string | null) => Promise<CreatedProject | null>;

class NewProjectSlot {
  dialog = $state.raw<NewProjectDialog | null>(null);
}

const slot = new NewProjectSlot();

/** Registers the page's new-project dialog; the returned function removes it again. */
export function provideNewProjectDialog(dialog: NewProjectDialog): () => void {
  slot.dialog = dialog;
  return () => {
    if (slot.dialog === dialog) slot.dialog = null;
  };
}

export function newProjectDialog(): NewProjectDialog | null {
  return slot.dialog;
}

/** Runs the action: a replacing callback gets the chosen project's client id; otherwise the
 *  dialog opens for it and a created project goes to the change callback with its client. */
export async function runNewProject(
  clientId: string | null,
  replacing: ((clientId: string | null) => void) | undefined,
  dialog: NewProjectDialog | null,
  onchange: (projectId: string, clientId: string) => void,
): Promise<void> {
  if (replacing) {
    replacing(clientId);
    return;
  }
  if (!dialog) return;
  const created = await dialog(clientId);
  if (created) onchange(created.projectId, created.clientId ?? '');
}
