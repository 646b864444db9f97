// Fills the placeholders of a dictionary text: "{name}" and "${name}" alike, each by its value.
export function fillText(template: string, values: Record<string, string>): string {
  return template.replace(/\$?\{([A-Za-z]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? values[name] : whole,
  );
}

// The host name of an address, for texts that name the maker's web site.
export function hostOf(base: string): string {
  try {
    return new URL(base).host;
  } catch {
    return base;
  }
}

// The most of a key that any list shows: its first 8 characters.
export function shortKeyPrefix(prefix: string): string {
  const bare = prefix.endsWith('…') ? prefix.slice(0, -1) : prefix;
  return bare.length > 8 || bare !== prefix ? `${bare.slice(0, 8)}…` : bare;
}
