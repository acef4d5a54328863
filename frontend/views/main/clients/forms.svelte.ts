// The two creation forms of Clients & projects, which other parts of the window open too.
import { tick } from 'svelte';
import { provideNewProjectDialog, type CreatedProject } from '../../entry/picker/newProject.svelte';

export interface NewClientRequest {
  firstRun?: boolean;
  ondone?: (clientId: string) => void;
  oncancel?: () => void;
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
  /** The project form's request while its "Add client …" step runs in the client form. */
  private parked = $state.raw<NewProjectRequest | null>(null);

  /** The project form is open, or waits behind its "Add client …" step. */
  get projectPending(): boolean {
    return this.project !== null || this.parked !== null;
  }

  showNewClient(request: NewClientRequest = {}): void {
    this.giveWay(this.project);
    this.opened += 1;
    this.client = request;
  }

  showNewProject(request: NewProjectRequest = {}): void {
    this.giveWay(null);
    this.opened += 1;
    this.project = request;
  }

  /** The project form's "Add client …": the client form takes its place, and the project form
   *  comes back with the same request afterwards — with the created client chosen, or as it was
   *  when the client form was cancelled. */
  async addClientFirst(): Promise<void> {
    const request = this.project;
    if (request === null) {
      this.showNewClient();
      return;
    }
    // Not a cancellation: whoever waits for the project form keeps waiting.
    this.project = null;
    this.parked = request;
    // One sheet at a time: the client form opens once the project form has left the layers.
    await tick();
    if (this.parked !== request) return;
    this.opened += 1;
    this.client = {
      ondone: (clientId) => this.resume(request, { ...request, clientId }),
      oncancel: () => this.resume(request, request),
    };
  }

  closeClient(): void {
    this.client = null;
  }

  closeProject(): void {
    this.project = null;
  }

  private resume(parked: NewProjectRequest, request: NewProjectRequest): void {
    // Another form took over meanwhile and has cancelled the parked request already.
    if (this.parked !== parked) return;
    this.parked = null;
    this.client = null;
    this.opened += 1;
    this.project = request;
  }

  // A project form that gives way (the open one when asked, or one parked behind the client
  // form) counts as cancelled, so whoever waits for it goes on.
  private giveWay(open: NewProjectRequest | null): void {
    const replaced = open ?? this.parked;
    this.project = null;
    this.parked = null;
    this.client = null;
    replaced?.oncancel?.();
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
