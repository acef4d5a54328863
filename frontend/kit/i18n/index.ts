export * from './locale.svelte';
export * from './placeholders';
export * from './format';
export * from './colour';
export * from './amount';
export * from './clock';
export * from './dates';
export * from './shortcut';
