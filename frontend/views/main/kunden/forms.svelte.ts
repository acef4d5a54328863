// The two creation forms of Clients & projects, which other parts of the window open too.
import { provideNewProjectDialog, type CreatedProject } from '../../entry/picker/newProject.svelte';

export interface NewClientRequest {
  firstRun?: boolean;
  ondone?: (clientId: string) => void;
}

export interface NewProjectRequest {
  clientId?: string | null;
  name?: string;
  ondone?: (projectId: string, clientId: string) => void;
  oncancel?: () => void;
}

export class KundenForms {
  client = $state.raw<NewClientRequest | null>(null);
  project = $state.raw<NewProjectRequest | null>(null);
  /** Counts the openings, so each one starts from a fresh draft. */
  opened = $state(0);

  showNewClient(request: NewClientRequest = {}): void {
    // A project form that gives way counts as cancelled, so whoever waits for it goes on.
    const replaced = this.project;
    this.project = null;
    replaced?.oncancel?.();
    this.opened += 1;
    this.client = request;
  }

  showNewProject(request: NewProjectRequest = {}): void {
    this.client = null;
    this.opened += 1;
    this.project = request;
  }

  closeClient(): void {
    this.client = null;
  }

  closeProject(): void {
    this.project = null;
  }
}

export const kundenForms = new KundenForms();

/** The entry layer's picker asks here for a new project; resolves with it or null. */
export function provideKundenNewProject(): () => void {
  return provideNewProjectDialog(
    (clientId) =>
      new Promise<CreatedProject | null>((resolve) => {
        kundenForms.showNewProject({
          clientId,
          ondone: (projectId, created) => resolve({ projectId, clientId: created }),
          oncancel: () => resolve(null),
        });
      }),
  );
}
