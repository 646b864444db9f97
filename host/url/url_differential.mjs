// Differential test of the host's URL parser against Node's WHATWG URL.
// Usage: node url_differential.mjs <path to url_probe>
import { spawnSync } from 'node:child_process';

const absolute = [
  'https://127.1/', 'https://0x7f.1/', 'https://0x7f000001/', 'https://2130706433/', 'https://0177.0.0.1/',
  'https://127.0.0.1./', 'https://127.0.0.1../', 'https://0x/', 'https://1.2.3.4.5/', 'https://256.0.0.1/',
  'https://1.256/', 'https://4294967295/', 'https://4294967296/', 'https://09.1/', 'https://1.2.3.08/',
  'https://[::ffff:127.0.0.1]/', 'https://[::1]/', 'https://[0:0:0:0:0:0:0:1]/', 'https://[::]/',
  'https://[FF02::1]/', 'https://[2001:db8::1]:8443/x', 'https://[1:0:0:2:0:0:0:3]/', 'https://[1:0::0:2]/',
  'https://[::1.2.3.4]/', 'https://[1::2::3]/', 'https://[::1/', 'https://[1:2:3:4:5:6:7:8:9]/',
  'https://[::1.2.3]/', 'https://[::01.2.3.4]/',
  'https://API.openai.com\\@evil.example/', 'https://api.openai.com@evil.example/',
  'https://evil.example@api.openai.com/', 'https://user:pa:ss@api.tamrik.no/', 'https://@api.tamrik.no/',
  'https://a@b@c/', 'https://u:@h/', 'https://:p@h/', 'https://%41@h/',
  'https://api.tamrik.no./', 'https://api.tamrik.no../', 'https://.api.tamrik.no/', 'https://a..b/',
  'HTTPS://API.TAMRIK.NO:443/Path', 'https://api.tamrik.no:0443/', 'https://api.tamrik.no:65535/',
  'https://api.tamrik.no:65536/', 'https://api.tamrik.no:12a/', 'https://api.tamrik.no:/',
  'https://Bücher.example/', 'https://BÜCHER.example/', 'https://xn--bcher-kva.example/', 'https://xn--abc/',
  'https://faß.de/', 'https://ｅｘａｍｐｌｅ.com/', 'https://%62%C3%BCcher.example/', 'https://%zz/',
  'https://a%00b/', 'https://a b/', 'https://a<b/', 'https://a^b/', 'https://a|b/', 'https://a%25b/',
  'https://exa\tmple.com/pa\nth', ' \t https://example.com/ \n', 'https://example.com/\u0000',
  'https:\\\\example.com\\a\\b', 'https:example.com/x', 'https:/example.com', 'https:///example.com',
  'https://', 'https:', 'https://example.com/a/./b/../c', 'https://example.com/a/%2e/b/%2E%2e/c',
  'https://example.com/..', 'https://example.com/a/..', 'https://example.com/ä ö?q=ä ö\'#f ö`',
  'https://example.com/{}`^|"<>', 'https://example.com?a#b#c', 'https://example.com/%zz%41',
  'http://example.com:80/', 'ws://x:80/', 'wss://x:443/', 'ftp://x:21/',
  'foo://Host.Example/a b', 'foo:a b?c', 'mailto:Someone@Example.com', 'foo://a%zzb/', 'foo://[::1]/',
  'foo://h^/', 'foo://ä/', 'foo:/.//x', 'file:///C:/x/../..', 'file://localhost/etc', 'file://HOST/x',
  'file:c:\\x', 'file:///a/b/../../..', 'no scheme', '//example.com', '',
  'https://x/?\'', 'foo://x/?\'', 'https://a.b.c.d.e.f.1/', 'https://a.0x1g/', 'https://1.0x/',
  'https://example.com:443@evil/', 'https://localhost./', 'https://LOCALHOST/',
  'https://example.local/', 'https://0.0.0.0/', 'https://0/', 'https://[::ffff:7f00:1]/',
  'https://127%2E0%2E0%2E1/', 'https://%31%32%37.1/', 'https://127\u30020\u30020\u30021/',
  'https://\uFF11\uFF12\uFF17.\uFF10.\uFF10.\uFF11/', 'https://ex\u00ADample.com/', 'https://exa\u200Bmple.com/',
  'https://api.tamrik.no%2F@evil.example/', 'https://api.tamrik.no%40evil.example/', 'https://api%2Etamrik%2Eno/',
  'https://API.TAMRIK.NO\uFF0E/', 'https://xn--api-.tamrik.no/', 'https://\u0430pi.tamrik.no/',
  'https://a.b\u2488/', 'https://[::ffff:127.0.0.1%25eth0]/', 'https://[fe80::1%25eth0]/', 'https://[v1.x]/',
  'https://\uD83D\uDE00.example/', 'https://\u00DF.example/', 'https://\u03C2.example/',
  'https://user\u00E6:p\u00F8@x/', 'https://x:80/', 'https://x:443/',
  'http://x:443/', 'https://1.2.3.4:1/%2e/', 'https://x/a/b/../../../c', 'https://x/a%2fb', 'https://x#\u0000',
  'https://[0:0:0:0:0:ffff:127.0.0.1]/', 'https://[::0:0:0:1]/', 'https://[1:2:3:4:5:6:7::]/',
  'https://[::2:3:4:5:6:7:8]/', 'https://[0::0]/', 'https://[00000::1]/', 'https://0x100000000/',
  'https://0xffffffff/', 'https://00000000000000000000000000000001/', 'https://1.1.1.1.a/', 'https://a.1.1.1/',
];

const relative = [
  ['/x?y', 'https://api.tamrik.no/a/b'], ['../c', 'https://api.tamrik.no/a/b/'],
  ['//evil.example/p', 'https://api.tamrik.no/a'], ['\\\\evil.example\\p', 'https://api.tamrik.no/a'],
  ['https://api.openai.com/v1', 'https://api.tamrik.no/a'], ['?q', 'https://h/a/b?old#f'], ['#f', 'https://h/a'],
  ['', 'https://h/a?b#c'], ['http:foo', 'https://h/a'], ['https:foo', 'https://h/a/b'], ['x', 'foo:opaque'],
  ['#x', 'foo:opaque'], ['/x', 'file:///C:/a/b'], ['..', 'file:///C:/'], ['d:', 'file:///C:/a'],
  ['  /p\t', 'https://h/'],
];

const cases = [
  ...absolute.map((input) => ({ input })),
  ...relative.map(([input, base]) => ({ input, base })),
];

const probe = spawnSync(process.argv[2], {
  input: cases.map((c) => JSON.stringify(c)).join('\n') + '\n',
  encoding: 'utf8',
});
if (probe.status !== 0) {
  console.error('probe failed', probe.stderr);
  process.exit(1);
}
const ours = probe.stdout.trim().split('\n').map((l) => JSON.parse(l));

function node(c) {
  try {
    const u = c.base === undefined ? new URL(c.input) : new URL(c.input, c.base);
    return {
      href: u.href, protocol: u.protocol, username: u.username, password: u.password,
      host: u.hostname, port: u.port, pathname: u.pathname,
    };
  } catch {
    return { failure: true };
  }
}

// libidn2 applies IDNA2008's stricter rules where Node's UTS #46 is lenient: these names fail to
// parse with us (and are thus refused), which is the safe side of a difference.
const stricterIdna = new Set(['https://xn--api-.tamrik.no/', 'https://\u{1F600}.example/']);

let failures = 0;
cases.forEach((c, i) => {
  const expected = stricterIdna.has(c.input) ? { failure: true } : node(c);
  const got = ours[i];
  if (stricterIdna.has(c.input) && !node(c).href) {
    failures++;
    console.log(`Node no longer accepts ${c.input}; drop it from the stricter list`);
  }
  if (JSON.stringify(expected) !== JSON.stringify(got)) {
    failures++;
    console.log(`MISMATCH ${JSON.stringify(c)}\n  node: ${JSON.stringify(expected)}\n  ours: ${JSON.stringify(got)}`);
  }
});
console.log(`${cases.length - failures}/${cases.length} agree`);
process.exit(failures ? 1 : 0);
