// How much of a message the renderer formats. Laying out typeset maths and long preformatted text costs
// the web view's thread time in proportion to its size (about 1 ms per term of a display formula, and a
// full layout of a long answer about 1 ms per KB), so past these sizes a formula shows as its source and
// a message as its plain text: both complete and selectable, the saved message unchanged.
// Characters (UTF-16 code units) of one formula's source.
export const FORMULA_BUDGET = 1_000;
// Characters of one message's shown text.
export const MESSAGE_BUDGET = 150_000;
