// A page's DOM as a plain tree, and that tree as React elements again: for the bare page of
// bench/frame/bare.mjs that builds the program's first frame with React and nothing else.
//
// The tree: a text node is its text; an element is [tag, attributes, ...children], its inline style an
// object of CSS properties under `style`. Comments and scripts are left out.

// Run in the page (it is sent as the source of a function): the tree of `node`.
export function treeOf(node) {
  if (node.nodeType === 3) return node.data;
  if (node.nodeType !== 1 || node.localName === 'script') return null;
  const attributes = {};
  for (const { name, value } of node.attributes) if (name !== 'style') attributes[name] = value;
  if (node.style?.length) {
    const style = {};
    for (const property of node.style) style[property] = node.style.getPropertyValue(property);
    attributes.style = style;
  }
  const children = [...node.childNodes].map(treeOf).filter((child) => child !== null);
  return [node.localName, attributes, ...children];
}

// Attribute names React knows by another name; any other name it sets as written, except SVG's dashed
// ones (stroke-width), which it knows in camel case.
const PROP_NAMES = {
  class: 'className',
  for: 'htmlFor',
  tabindex: 'tabIndex',
  readonly: 'readOnly',
  maxlength: 'maxLength',
  minlength: 'minLength',
  contenteditable: 'contentEditable',
  spellcheck: 'spellCheck',
  autocomplete: 'autoComplete',
  autofocus: 'autoFocus',
  autocapitalize: 'autoCapitalize',
  enterkeyhint: 'enterKeyHint',
  inputmode: 'inputMode',
  colspan: 'colSpan',
  rowspan: 'rowSpan',
  crossorigin: 'crossOrigin',
  srcset: 'srcSet',
  novalidate: 'noValidate',
  playsinline: 'playsInline',
};

// Properties React sets only when true: an attribute present with an empty value means true.
const BOOLEAN_PROPS = new Set([
  'disabled',
  'hidden',
  'readOnly',
  'multiple',
  'required',
  'autoFocus',
  'open',
  'checked',
  'selected',
  'noValidate',
  'playsInline',
]);

// "-webkit-line-clamp" → "WebkitLineClamp"; custom properties keep their names.
const styleKey = (property) =>
  property.startsWith('--')
    ? property
    : property
        .replace(/^-(webkit|moz|ms)-/, (_, vendor) => `${vendor[0].toUpperCase()}${vendor.slice(1)}-`)
        .replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());

function propsOf(tag, attributes, children) {
  const props = {};
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'style') {
      props.style = Object.fromEntries(Object.entries(value).map(([p, v]) => [styleKey(p), v]));
      continue;
    }
    const prop =
      PROP_NAMES[name] ??
      (/^(data|aria)-/.test(name) ? name : name.replace(/[-:]([a-z])/g, (_, letter) => letter.toUpperCase()));
    props[prop] = BOOLEAN_PROPS.has(prop) ? true : value;
  }
  // Form fields take their first value as a default, as an uncontrolled field would.
  if (tag === 'input' && 'value' in props) [props.defaultValue, props.value] = [props.value, undefined];
  if (tag === 'input' && 'checked' in props) [props.defaultChecked, props.checked] = [true, undefined];
  if (tag === 'textarea') {
    props.defaultValue = children.join('');
    children.length = 0;
  }
  return props;
}

// The tree as React elements, made by `createElement` (React's own, passed in).
export function toElement(tree, createElement) {
  if (typeof tree === 'string') return tree;
  const [tag, attributes, ...children] = tree;
  const props = propsOf(tag, attributes, children);
  return createElement(tag, props, ...children.map((child) => toElement(child, createElement)));
}
