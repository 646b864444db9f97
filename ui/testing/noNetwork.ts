// Unit tests never leave the machine: a request to any host but this one fails the test that made it,
// however the code under test handles the refused request. Loopback stays open for local stand-ins.
import dns from 'node:dns';
import { afterEach } from 'vitest';

const attempts: string[] = [];

function isLoopback(host: string): boolean {
  const name = host.replace(/^\[|\]$/g, '').toLowerCase();
  return name === 'localhost' || name.endsWith('.localhost') || name === '::1' || /^127\./.test(name);
}

function refuse(what: string): Error {
  attempts.push(what);
  return new Error(`unit tests do not reach the network: ${what}`);
}

const realFetch = globalThis.fetch;
globalThis.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
  const url = new URL(input instanceof Request ? input.url : String(input), globalThis.location?.href);
  if (/^https?:$/.test(url.protocol) && !isLoopback(url.hostname)) throw refuse(`fetch ${url.href}`);
  return realFetch(input, init);
};

const realLookup = dns.lookup;
dns.lookup = ((hostname: string, ...rest: unknown[]) => {
  if (!isLoopback(hostname)) {
    const callback = rest.at(-1) as (error: Error) => void;
    const error = refuse(`DNS lookup of ${hostname}`);
    process.nextTick(() => callback(error));
    return;
  }
  return (realLookup as (...args: unknown[]) => void)(hostname, ...rest);
}) as typeof dns.lookup;
const realPromiseLookup = dns.promises.lookup;
dns.promises.lookup = ((hostname: string, ...rest: unknown[]) =>
  isLoopback(hostname)
    ? (realPromiseLookup as (...args: unknown[]) => unknown)(hostname, ...rest)
    : Promise.reject(refuse(`DNS lookup of ${hostname}`))) as typeof dns.promises.lookup;

afterEach(() => {
  const seen = attempts.splice(0);
  if (seen.length > 0) throw new Error(`this test tried to reach the network:\n${seen.join('\n')}`);
});
