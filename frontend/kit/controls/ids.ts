// Element ids that link a control's label, hint and error when the owner gives none.
let counter = 0;

export function controlId(prefix = 'zr'): string {
  counter += 1;
  return `${prefix}-${counter}`;
}
