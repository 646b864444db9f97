// Runs in the host's own script world of each window's main frame only, so neither sub-frames nor the
// page's own scripts can reach the message handler. It relays JSON texts between the page (DOM events)
// and the host; nothing here evaluates data.
(() => {
  const label = __CORVINA_WINDOW_LABEL__;
  const send = (type, detail) => document.dispatchEvent(new CustomEvent(type, { detail }));
  document.addEventListener('corvina:ipc', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    window.webkit.messageHandlers.corvina.postMessage(text).then(
      (reply) => {
        if (typeof reply === 'string') send('corvina:ipc-reply', reply);
      },
      (error) => {
        let id = null;
        try { id = JSON.parse(text).id; } catch (_) { return; }
        send('corvina:ipc-reply', JSON.stringify({ id, err: String(error && error.message || error) }));
      });
  });
  document.addEventListener('corvina:label-request', () => send('corvina:label', label));
  window.__corvinaDeliver = (text) => send('corvina:ipc-event', text);
})();
