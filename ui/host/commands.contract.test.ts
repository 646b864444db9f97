// The page's command map against the host's registered commands, in both directions. The host build
// writes the list (host-commands.json, from the same registration start-up uses); CTest runs this file
// with CORVINA_HOST_COMMANDS naming it.
import { readFileSync } from 'node:fs';
import { HOST_COMMAND_NAMES } from './commands';

const listFile = process.env.CORVINA_HOST_COMMANDS;

describe.skipIf(!listFile)("the command map against the host's registered commands", () => {
  it('names every command the host registers, and no other', () => {
    const registered = JSON.parse(readFileSync(listFile as string, 'utf8')) as string[];
    expect([...HOST_COMMAND_NAMES].sort()).toEqual([...registered].sort());
  });
});
