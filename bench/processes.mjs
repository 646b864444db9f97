// The processes of a program and their memory, read from /proc, for the memory benchmarks.
import { readFileSync, readdirSync } from 'node:fs';

// The process `rootPid` and every process below it, each with its command name.
export function processTree(rootPid) {
  const children = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    if (names.has(pid)) found.push({ pid, name: names.get(pid) });
    todo.push(...(children.get(pid) ?? []));
  }
  return found;
}

// PSS, private memory (clean and dirty pages of this process alone) and anonymous memory (the heaps,
// which no other process's mapping of the same libraries changes) in KiB; zero for a process that has
// gone.
export function memoryKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    return {
      pss: field('Pss'),
      private: field('Private_Clean') + field('Private_Dirty'),
      anonymous: field('Anonymous'),
    };
  } catch {
    return { pss: 0, private: 0, anonymous: 0 };
  }
}

// Which part of the program a process of its tree is.
export function partOf(process, rootPid) {
  if (process.pid === rootPid) return 'program';
  if (process.name.startsWith('WebKitWebProc')) return 'web';
  if (process.name.startsWith('WebKitNetwork')) return 'network';
  return 'other';
}

// PSS of one process in KiB by kind of mapping: anonymous memory (malloc, the JavaScript heap, JIT
// code), WebKit's and JavaScriptCore's libraries, the other libraries, fonts, shared memory (the
// pages WebKit shares between its processes, such as painted tiles) and the rest.
export function mappingKiB(pid) {
  const kinds = {};
  let kind = 'other';
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return kinds;
  }
  for (const line of text.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const path = head[1];
      if (path === '' || path.startsWith('[anon')) kind = 'anonymous';
      else if (path === '[heap]') kind = 'anonymous';
      else if (/libwebkit|libjavascriptcore/.test(path)) kind = 'WebKit libraries';
      else if (/\.so(\.|$)/.test(path)) kind = 'other libraries';
      else if (/\.(ttf|otf|ttc)$/.test(path)) kind = 'fonts';
      else if (path.startsWith('/memfd:') || path.startsWith('/dev/shm')) kind = 'shared memory';
      else kind = 'other';
      continue;
    }
    if (line.startsWith('Pss:')) kinds[kind] = (kinds[kind] ?? 0) + Number(line.split(/\s+/)[1]);
  }
  return kinds;
}

// The same, summed over several processes (the web processes of one program, say).
export function mappingsKiB(pids) {
  const kinds = {};
  for (const pid of pids)
    for (const [kind, kib] of Object.entries(mappingKiB(pid))) kinds[kind] = (kinds[kind] ?? 0) + kib;
  return kinds;
}
