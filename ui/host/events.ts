// Named events from the host to every page, and between pages.

export interface HostEvents {
  'chat-stream-headers': Record<string, string>;
  'chat-stream-chunk': string;
  'chat-stream-error': string;
  'chat-stream-done': null;
  'deeplink-received': string;
  'quickchat:open-in-main': { convId: string | null };
}

export type EventName = keyof HostEvents;

export interface HostEvent<K extends EventName> {
  event: K;
  payload: HostEvents[K];
}
