// The contract between the web UI and the host: every host command with its arguments and result.

export interface ApiRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string | null;
}

export interface ApiResponse {
  status: number;
  body: string;
  headers: Record<string, string>;
}

export interface FileInfo {
  path: string;
  exists: boolean;
  is_dir: boolean;
  is_file: boolean;
  size: number;
  modified: string | null;
  readonly: boolean;
}

export interface DirEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
  modified: string | null;
}

export interface SearchMatch {
  path: string;
  line: number;
  content: string;
}

export interface Bookmark {
  title: string;
  url: string;
  folder: string;
  browser: 'Chrome' | 'Edge';
}

export interface OidcCallbackResult {
  url: string;
}

type Cmd<Args, Result> = { args: Args; result: Result };
type None = Record<string, never>;
type PathArg = { path: string };
type PathContents = { path: string; contents: string };

export interface HostCommands {
  fs_get_info: Cmd<PathArg, FileInfo>;
  fs_read_file: Cmd<PathArg, string>;
  // A list of byte values, or with `base64` true one Base64 text (far smaller on the wire).
  read_file_bytes: Cmd<{ path: string; base64?: boolean | null }, number[] | string>;
  read_file_content: Cmd<PathArg, string>;
  read_text_file_for_chat: Cmd<PathArg, string>;
  fs_write_file: Cmd<PathContents, null>;
  fs_append_file: Cmd<PathContents, null>;
  fs_edit_block: Cmd<{ path: string; oldText: string; newText: string }, null>;
  write_text_file: Cmd<PathContents, null>;
  // The bytes as a list (`contents`) or as one Base64 text (`contentsBase64`); exactly one of them.
  write_binary_file: Cmd<{ path: string; contents?: number[]; contentsBase64?: string }, null>;
  write_text_file_with_dirs: Cmd<PathContents, null>;
  fs_create_directory: Cmd<PathArg, null>;
  fs_delete_path: Cmd<PathArg, null>;
  fs_copy: Cmd<{ src: string; dst: string }, number>;
  fs_move: Cmd<{ src: string; dst: string }, null>;
  fs_list_directory: Cmd<{ path: string; recursive?: boolean | null; maxDepth?: number | null }, DirEntry[]>;
  fs_search_files: Cmd<{ root: string; pattern: string; maxResults?: number | null }, string[]>;
  fs_search_content: Cmd<
    { root: string; query: string; maxResults?: number | null; extensions?: string[] | null },
    SearchMatch[]
  >;
  store_credential: Cmd<{ key: string; value: string }, null>;
  get_credential: Cmd<{ key: string }, string | null>;
  delete_credential: Cmd<{ key: string }, null>;
  read_browser_bookmarks: Cmd<None, Bookmark[]>;
  take_screenshot: Cmd<None, string>;
  get_install_locale: Cmd<None, 'nb' | 'en' | null>;
  open_external_url: Cmd<{ url: string }, null>;
  update_tray_tooltip: Cmd<{ text: string }, null>;
  take_launch_deeplink: Cmd<None, string | null>;
  apply_pending_update_now: Cmd<None, null>;
  abort_chat_stream: Cmd<None, null>;
  oidc_cancel_callback: Cmd<None, null>;
  http_request: Cmd<{ req: ApiRequest }, ApiResponse>;
  fetch_public_url: Cmd<{ url: string }, ApiResponse>;
  // The bytes as a list (`data`) or as one Base64 text (`dataBase64`); exactly one of them.
  upload_attachment: Cmd<
    { url: string; token: string; filename: string; data?: number[]; dataBase64?: string },
    ApiResponse
  >;
  stream_chat_request: Cmd<{ req: ApiRequest }, null>;
  oidc_login: Cmd<{ url: string; timeoutSecs: number }, OidcCallbackResult>;
  download_update: Cmd<{ url: string; expectedSha256: string; version: string }, null>;
}

export type HostCommandName = keyof HostCommands;

// The names, at run time, for the contract test against the host's own list.
export const HOST_COMMAND_NAMES = [
  'fs_get_info',
  'fs_read_file',
  'read_file_bytes',
  'read_file_content',
  'read_text_file_for_chat',
  'fs_write_file',
  'fs_append_file',
  'fs_edit_block',
  'write_text_file',
  'write_binary_file',
  'write_text_file_with_dirs',
  'fs_create_directory',
  'fs_delete_path',
  'fs_copy',
  'fs_move',
  'fs_list_directory',
  'fs_search_files',
  'fs_search_content',
  'store_credential',
  'get_credential',
  'delete_credential',
  'read_browser_bookmarks',
  'take_screenshot',
  'get_install_locale',
  'open_external_url',
  'update_tray_tooltip',
  'take_launch_deeplink',
  'apply_pending_update_now',
  'abort_chat_stream',
  'oidc_cancel_callback',
  'http_request',
  'fetch_public_url',
  'upload_attachment',
  'stream_chat_request',
  'oidc_login',
  'download_update',
] as const satisfies readonly HostCommandName[];

// Commands of the framework's built-in services ("plugin:<service>|<command>"), added as they land.
export type SqlValue = string | number | boolean | null;
export interface SqlStatement {
  query: string;
  values?: SqlValue[];
}
export type SqlOutcome = { ok: [number, number] } | { err: string };

export interface BuiltinCommands {
  'plugin:window|get_all_windows': Cmd<None, string[]>;
  // SQL service. `db` is "sqlite:<name>" inside the configuration folder; `$1`, `$2`, ... in the
  // query are bound by name from `values` (the value at index N-1).
  'plugin:sql|load': Cmd<{ db: string }, string>;
  // Result: [rows affected, last insert row id]. With `statements` instead of `query`, the statements
  // run one by one, each committed by itself, and the result holds one outcome per statement run;
  // `stopAtFailure` runs nothing after the first failure.
  'plugin:sql|execute': Cmd<
    | { db: string; query: string; values: SqlValue[] }
    | { db: string; statements: SqlStatement[]; stopAtFailure: boolean },
    [number, number] | SqlOutcome[]
  >;
  // Rows as objects keyed by column name; with `compact` true, the column names once and each row as
  // a list in their order (a name given twice is one column, holding the last of its values).
  'plugin:sql|select': Cmd<
    { db: string; query: string; values: SqlValue[]; compact?: boolean },
    Record<string, SqlValue>[] | CompactRows
  >;
  'plugin:sql|close': Cmd<{ db?: string | null }, boolean>;
  // Shell service: opens an https, http or mailto address with the system's handler.
  'plugin:shell|open': Cmd<{ path: string }, null>;
  // Window service: acts on the window `label`, or on the caller's own window without one.
  'plugin:window|minimize': Cmd<WindowTarget, null>;
  'plugin:window|unminimize': Cmd<WindowTarget, null>;
  'plugin:window|toggle_maximize': Cmd<WindowTarget, null>;
  'plugin:window|internal_toggle_maximize': Cmd<WindowTarget, null>;
  'plugin:window|start_dragging': Cmd<WindowTarget, null>;
  'plugin:window|close': Cmd<WindowTarget, null>;
  'plugin:window|hide': Cmd<WindowTarget, null>;
  'plugin:window|show': Cmd<WindowTarget, null>;
  'plugin:window|set_focus': Cmd<WindowTarget, null>;
  'plugin:window|is_visible': Cmd<WindowTarget, boolean>;
  'plugin:window|is_maximized': Cmd<WindowTarget, boolean>;
  'plugin:window|is_minimized': Cmd<WindowTarget, boolean>;
  // File dialogs: a path, a list of paths (`multiple`), or null when the user cancels.
  'plugin:dialog|open': Cmd<
    { options: DialogOptions & { multiple?: boolean; directory?: boolean } },
    string | string[] | null
  >;
  'plugin:dialog|save': Cmd<{ options: DialogOptions }, string | null>;
  'plugin:app|version': Cmd<None, string>;
  // Only the window `main` may end the process.
  'plugin:process|exit': Cmd<{ code: number }, null>;
}

export interface CompactRows {
  columns: string[];
  rows: SqlValue[][];
}

export type WindowTarget = { label?: string };
export interface DialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

export type Commands = HostCommands & BuiltinCommands;
export type CommandName = keyof Commands;
