// Runs the test MongoDB of SERVER (a server.mjs beside its engine) and
// keeps the number of commands it received, by name, in COUNTS as JSON:
//   node count_commands.mjs SERVER COUNTS PORT PIDFILE
import { renameSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [server, counts, port, pidFile] = process.argv.slice(2);
const base = pathToFileURL(server);
const { CommandRouter } = await import(new URL('engine/dist_ts/congodb/server/CommandRouter.js', base).href);

const received = {};
const route = CommandRouter.prototype.route;
CommandRouter.prototype.route = function (parsed) {
  received[parsed.commandName] = (received[parsed.commandName] ?? 0) + 1;
  return route.call(this, parsed);
};
// Replaced whole, so that a reader never sees half a file.
setInterval(() => {
  writeFileSync(`${counts}.next`, JSON.stringify(received));
  renameSync(`${counts}.next`, counts);
}, 100).unref();

process.argv = [process.argv[0], server, port, pidFile];
await import(base.href);
