// The script of the "react" bare page of bench/frame/bare.mjs, bundled with the program's own React:
// it builds the program's first frame, read from the page's snapshot tree, with createElement and
// createRoot and no code of the program, and reports the first frame after it as the program does
// (an effect, then the next animation frame).
/* global document, requestAnimationFrame, webkit */
import { createElement, Fragment, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { toElement } from './snapshotTree.mjs';

const children = JSON.parse(document.getElementById('snapshot-tree').textContent);

function Frame() {
  useEffect(() => {
    requestAnimationFrame(() => webkit.messageHandlers.ready.postMessage(performance.now()));
  }, []);
  return createElement(Fragment, null, ...children.map((child) => toElement(child, createElement)));
}

createRoot(document.getElementById('root')).render(createElement(Frame));
