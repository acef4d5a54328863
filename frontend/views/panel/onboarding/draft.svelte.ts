// The set-up's typed form, step and last failure. They live beside the onboarding view, not in
// it: while a set-up runs the finish page takes the view's place, and a failed set-up must come
// back with the form as typed and its error.
import type { SetupForm, SetupStep } from './onboardingModel';

export class SetupDraft {
  step = $state<SetupStep>('client');
  form = $state<SetupForm>({ clientName: '', hourlyRateText: '', projectName: '' });
  error = $state<string | null>(null);

  reset(): void {
    this.step = 'client';
    this.form = { clientName: '', hourlyRateText: '', projectName: '' };
    this.error = null;
  }
}

export const setupDraft = new SetupDraft();
