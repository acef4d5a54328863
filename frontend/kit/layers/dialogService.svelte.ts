// The page's dialog service: one dialog and one toast visible at a time. Any code asks a
// yes/no question, a question with several answers, or shows a toast with undo; the dialog host
// renders what is current.

import type { Component } from 'svelte';

export type DialogTone = 'consequence' | 'destructive' | 'irreversible';
export type DialogSize = 'S' | 'M' | 'L';

export interface DialogButton<V> {
  label: string;
  value: V;
}

export interface DialogAnswer<V> extends DialogButton<V> {
  disabled?: boolean;
  destructive?: boolean;
}

export interface DialogQuestion<V> {
  tone?: DialogTone;
  title: string;
  message?: string;
  irreversibleNote?: string;
  confirm: DialogButton<V>;
  cancel: { label?: string; value: V; hidden?: boolean };
  answers?: DialogAnswer<V>[];
  /** A secondary choice beside the confirm button, with an optional icon. */
  alternative?: DialogButton<V> & { icon?: Component };
  /** The word the user types before the confirm button and the answers are enabled. */
  word?: string;
  details?: string;
  detailsLabel?: string;
  copyLabel?: string;
  copiedLabel?: string;
  size?: DialogSize;
  signal?: AbortSignal;
  abortValue?: V;
}

export interface ConfirmRequest {
  title: string;
  message?: string;
  confirmLabel: string;
  cancelLabel?: string;
  tone?: DialogTone;
  word?: string;
  irreversibleNote?: string;
  size?: DialogSize;
}

/** A dialog while it waits or is shown. `answer` settles it once. */
export interface OpenDialog {
  readonly id: number;
  readonly question: DialogQuestion<unknown>;
  answer(value: unknown): void;
}

/** A toast's text, or a function that makes it: read on every render, it follows a change of language. */
export type ToastText = string | (() => string);

const textOf = (text: ToastText): string => (typeof text === 'function' ? text() : text);

export interface ToastOptions {
  undo?: () => void;
  undoLabel?: ToastText;
  durationMs?: number;
  onexpire?: () => void;
}

export interface Toast {
  readonly id: number;
  readonly message: string;
  readonly undo?: () => void;
  readonly undoLabel?: string;
  readonly durationMs: number;
  readonly onexpire?: () => void;
}

export const TOAST_DURATION_MS = 10_000;

let nextId = 1;

export class DialogService {
  current = $state.raw<OpenDialog | null>(null);
  queue = $state.raw<OpenDialog[]>([]);
  toastShown = $state.raw<Toast | null>(null);

  #toastTimer: ReturnType<typeof setTimeout> | null = null;
  #toastLeft = 0;
  #toastSince = 0;
  #pauses = 0;

  /** A yes/no question; a confirm asked while another dialog shows replaces it at once. */
  confirm(request: ConfirmRequest): Promise<boolean> {
    const question: DialogQuestion<boolean> = {
      tone: request.tone ?? 'consequence',
      title: request.title,
      message: request.message,
      irreversibleNote: request.irreversibleNote,
      confirm: { label: request.confirmLabel, value: true },
      cancel: { label: request.cancelLabel, value: false },
      word: request.word,
      size: request.size,
    };
    return new Promise<boolean>((resolve) => {
      const dialog = this.#make(question, (v) => resolve(v === true));
      const shown = this.current;
      if (!shown) {
        this.current = dialog;
        return;
      }
      this.queue = [dialog, ...this.queue];
      shown.answer(shown.question.cancel.value);
    });
  }

  /** A question with several answers; waits behind the dialog shown now. */
  ask<V>(question: DialogQuestion<V>): Promise<V> {
    return new Promise<V>((resolve) => {
      const aborted = (): V => (question.abortValue !== undefined ? question.abortValue : question.cancel.value);
      const signal = question.signal;
      if (signal?.aborted) {
        resolve(aborted());
        return;
      }
      const onAbort = () => dialog.answer(aborted());
      const dialog = this.#make(question as DialogQuestion<unknown>, (v) => {
        signal?.removeEventListener('abort', onAbort);
        resolve(v as V);
      });
      signal?.addEventListener('abort', onAbort, { once: true });
      if (!this.current) this.current = dialog;
      else this.queue = [...this.queue, dialog];
    });
  }

  #make(question: DialogQuestion<unknown>, settle: (value: unknown) => void): OpenDialog {
    let settled = false;
    const dialog: OpenDialog = {
      id: nextId++,
      question,
      answer: (value: unknown) => {
        if (settled) return;
        settled = true;
        this.#leave(dialog);
        settle(value);
      },
    };
    return dialog;
  }

  #leave(dialog: OpenDialog): void {
    if (this.current === dialog) {
      const [next, ...rest] = this.queue;
      this.queue = rest;
      this.current = next ?? null;
      return;
    }
    this.queue = this.queue.filter((d) => d !== dialog);
  }

  /** Shows a toast in place of the one shown now (whose `onexpire` then runs). */
  toast(message: ToastText, options: ToastOptions = {}): number {
    const label = options.undoLabel;
    const toast: Toast = {
      id: nextId++,
      get message() {
        return textOf(message);
      },
      undo: options.undo,
      get undoLabel() {
        return label === undefined ? undefined : textOf(label);
      },
      durationMs: options.durationMs ?? TOAST_DURATION_MS,
      onexpire: options.onexpire,
    };
    const previous = this.toastShown;
    this.#stopCountdown();
    this.toastShown = toast;
    this.#pauses = 0;
    this.#toastLeft = toast.durationMs;
    this.#startCountdown();
    previous?.onexpire?.();
    return toast.id;
  }

  /** Removes the given toast (or whichever is shown) and runs its `onexpire`. */
  dismissToast(id: number | null = null): void {
    const toast = this.#take(id);
    toast?.onexpire?.();
  }

  /** Removes the given toast and runs its `undo` instead of `onexpire`. */
  undoToast(id: number): void {
    const toast = this.#take(id);
    toast?.undo?.();
  }

  /** Pointer over the toast or focus inside it: the countdown waits. Nested calls are counted. */
  pauseToast(): void {
    if (!this.toastShown) return;
    this.#pauses += 1;
    if (this.#pauses === 1) {
      this.#toastLeft = Math.max(0, this.#toastLeft - (Date.now() - this.#toastSince));
      this.#stopCountdown();
    }
  }

  resumeToast(): void {
    if (!this.toastShown || this.#pauses === 0) return;
    this.#pauses -= 1;
    if (this.#pauses === 0) this.#startCountdown();
  }

  #take(id: number | null): Toast | null {
    const toast = this.toastShown;
    if (!toast || (id !== null && toast.id !== id)) return null;
    this.#stopCountdown();
    this.toastShown = null;
    this.#pauses = 0;
    return toast;
  }

  #startCountdown(): void {
    const toast = this.toastShown;
    if (!toast) return;
    this.#toastSince = Date.now();
    this.#toastTimer = setTimeout(() => this.dismissToast(toast.id), this.#toastLeft);
  }

  #stopCountdown(): void {
    if (this.#toastTimer !== null) clearTimeout(this.#toastTimer);
    this.#toastTimer = null;
  }
}

/** The page's one dialog service. */
export const dialogs = new DialogService();
