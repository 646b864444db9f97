// The page side of the bridge: typed commands, events and window lookup, the SQL service's handle, and
// every type a caller needs. Callers import from here only.
export type * from './commands';
export type * from './events';
export { HOST_COMMAND_NAMES } from './commands';
export {
  emit,
  getCurrentWindow,
  getWindowByLabel,
  installTransport,
  invoke,
  isHostReachable,
  listen,
  unlisten,
  useTransport,
  type UnlistenFn,
  type WindowHandle,
} from './bridge';
export {
  CONNECTION_PRAGMAS,
  Database,
  rowsAsRecords,
  type ExecuteResult,
  type SqlOutcome,
  type SqlRow,
  type SqlStatement,
  type SqlValue,
} from './sql';
export { base64ToBytes, bytesToBase64 } from './base64';
export { readFileBytes, uploadAttachment, writeBinaryFile } from './bytes';
export { domTransport, type Transport } from './transport';
