// The application's version, the same text as the program's own.
export const packageInfo = { version: '1.53.127' } as const;
