// The panel window's test page: what the native side tells the panel, in order. It reports no
// readiness: it does not listen to alerts, so the alerts and overlays kept for the panel wait
// for the real panel page that a test loads into the window.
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
