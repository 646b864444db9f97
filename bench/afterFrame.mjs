// Page code for the benchmarks that time "drawn": `afterFrame(then)` runs `then` in the task after the
// current one (a message the page sends itself), which, called from a requestAnimationFrame callback,
// comes after the frame has been drawn. One channel serves every call: a port left open per call piles
// up in WebKit, and each message then arrives later the more had been sent, so a long run drifts.
export const AFTER_FRAME = `
  const afterFrame = (window.__afterFrame ??= (() => {
    const channel = new MessageChannel();
    const waiting = [];
    channel.port1.onmessage = () => waiting.shift()?.();
    return (then) => {
      waiting.push(then);
      channel.port2.postMessage(0);
    };
  })());`;
