const shell = window.__tavoShell;
const show = (id, text) => { document.getElementById(id).textContent = text; };
show('label', shell.label);
show('route', location.search);
await shell.listen('main://navigate', (e) => show('navigate', JSON.stringify(e.payload))).catch((e) => show('navigate', 'no listener: ' + e));
await shell.listen('main://close-requested', (e) => show('navigate', 'close requested ' + JSON.stringify(e.payload))).catch(() => {});
try {
  const s = await shell.invoke('get_snapshot');
  show('snapshot', 'version ' + s.appVersion + ' revision ' + s.revision + ' language ' + (s.settings.language ?? 'system'));
} catch (e) { show('snapshot', 'refused: ' + e); }
try {
  show('main-only', 'answered ' + JSON.stringify(await shell.invoke('whats_new_from_swift')));
} catch (e) { show('main-only', 'refused: ' + e); }
try {
  await shell.invoke('install_update', {});
  show('unknown', 'answered');
} catch (e) { show('unknown', 'refused: ' + e); }
