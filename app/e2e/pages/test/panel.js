// The panel window's test page: what the native side tells the panel, in order, and the
// page's readiness reported once it listens.
const shell = window.__tavoShell;
const show = (id, text) => { document.getElementById(id).textContent = text; };
const note = (id, name) => (e) => {
  const text = JSON.stringify(e.payload);
  show(id, text);
  const item = document.createElement('li');
  item.textContent = name + ' ' + text;
  document.getElementById('events').append(item);
};
show('label', shell.label);
await shell.listen('panel://shown', note('shown', 'panel://shown'));
await shell.listen('panel://hidden', note('hidden', 'panel://hidden'));
await shell.listen('panel://open-overlay', note('overlay', 'panel://open-overlay'));
await shell.invoke('panel_ready');
