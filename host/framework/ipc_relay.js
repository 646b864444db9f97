// Runs in the host's own script world of each window's main frame only, so neither sub-frames nor the
// page's own scripts can reach the message handler. It relays JSON texts between the page (DOM events)
// and the host; nothing here evaluates data.
//
// Requests queued in one task go to the host as one batch, whose answer carries the replies the host
// could give at once. Everything else (later replies, events) comes back through one long poll that
// the host answers as soon as it has something, with all it has.
//
// Every message names this document by a random token, so the host tells a new page from the one it
// replaces whatever the order of its messages and the navigation's signals.
(() => {
  const label = __CORVINA_WINDOW_LABEL__;
  const page = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16).padStart(8, '0')).join('');
  const post = (text) => window.webkit.messageHandlers.corvina.postMessage(text);
  const deliver = (itemsText) => {
    if (typeof itemsText === 'string' && itemsText !== '[]')
      document.dispatchEvent(new CustomEvent('corvina:ipc-message', { detail: itemsText }));
  };
  // A burst of calls leaves in several batches, so the host returns to its loop (and the windows stay
  // responsive) between them, and its workers start on the first while it reads the next.
  const kMaxBatch = 256;
  let batch = [];
  // A batch the host refuses (or cannot take) fails every call in it, so no caller waits for ever.
  const refuse = (items, error) => {
    const text = (error && error.message) || String(error) || 'the host refused the message';
    const replies = items.filter((item) => item.invoke).map((item) => ({ id: item.id, err: text }));
    if (replies.length > 0) deliver(JSON.stringify(replies));
  };
  const flush = () => {
    const items = batch;
    batch = [];
    for (let i = 0; i < items.length; i += kMaxBatch) {
      const part = items.slice(i, i + kMaxBatch);
      post('{"kind":"batch","page":"' + page + '","items":[' + part.map((item) => item.text).join(',') + ']}').then(deliver, (error) =>
        refuse(part, error));
    }
  };
  document.addEventListener('corvina:ipc', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let request;
    try {
      request = JSON.parse(text); // one malformed request must not spoil the batch it would share
    } catch (_) {
      return;
    }
    const invoke = request !== null && typeof request === 'object' && request.kind === 'invoke';
    if (batch.push({ text, invoke, id: invoke ? request.id : undefined }) === 1) queueMicrotask(flush);
  });
  const poll = () => post('{"kind":"poll","page":"' + page + '"}').then((items) => { deliver(items); poll(); }, () => {});
  poll();
  document.addEventListener('corvina:label-request', () => document.dispatchEvent(new CustomEvent('corvina:label', { detail: label })));
})();
