// Which view a window shows, by its label; each view is its own chunk.
import type { Component } from 'svelte';

export type ViewKind = 'main' | 'panel' | 'mini' | 'nudge';

export function viewFor(label: string): ViewKind {
  return label === 'main' || label === 'mini' || label === 'nudge' ? label : 'panel';
}

export function loadView(kind: ViewKind): Promise<Component> {
  switch (kind) {
    case 'main':
      return import('../views/main/MainView.svelte').then((m) => m.default as Component);
    case 'mini':
      return import('../views/mini/MiniView.svelte').then((m) => m.default as Component);
    case 'nudge':
      return import('../views/nudge/NudgeView.svelte').then((m) => m.default as Component);
    case 'panel':
      return import('../views/panel/PanelView.svelte').then((m) => m.default as Component);
  }
}

// The browser's context menu only where text can be edited or selected.
export function allowsContextMenu(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  return (target as Element).closest('input, textarea, [contenteditable="true"], .selectable') !== null;
}
