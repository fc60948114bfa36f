// The tests' MongoDB: an in-memory wire-protocol server on loopback.
//   node server.mjs PORT PIDFILE
// Three gaps of the engine are closed here, because the code under test
// relies on them: a unique index refuses a second document with the same
// key, "$function" / "$accumulator" run a body given as JavaScript text, and
// clients' monitors ask once per heartbeat.
import { writeFileSync } from 'node:fs';

import { AggregationEngine, CongoServer, MemoryStorageAdapter } from './engine/dist_ts/congodb/index.js';
import { Aggregator } from 'mingo/aggregator';
import { Context } from 'mingo/core';
import * as accumulator from 'mingo/operators/accumulator';
import * as expression from 'mingo/operators/expression';
import * as pipeline from 'mingo/operators/pipeline';
import * as projection from 'mingo/operators/projection';
import * as query from 'mingo/operators/query';
import * as window from 'mingo/operators/window';

const port = Number(process.argv[2]);
const pidFile = process.argv[3];
if (!Number.isInteger(port) || port <= 0) {
  console.error('usage: node server.mjs PORT [PIDFILE]');
  process.exit(2);
}

class DuplicateKeyError extends Error {
  constructor(message) {
    super(message);
    this.code = 11000;
  }
}

function keyOf(doc, key) {
  return JSON.stringify(Object.keys(key).map((field) => field.split('.').reduce((v, part) => (v == null ? null : v[part]), doc) ?? null));
}

// Checks `doc` against every unique index of its collection, leaving out the
// document of id `selfId` (an update compares with the others only).
async function checkUnique(storage, db, coll, doc, selfId) {
  const indexes = await storage.getIndexes(db, coll);
  const unique = indexes.filter((index) => index.unique && index.name !== '_id_');
  if (unique.length === 0) return;
  const others = (await storage.findAll(db, coll)).filter((other) => String(other._id) !== String(selfId));
  for (const index of unique) {
    const wanted = keyOf(doc, index.key);
    if (others.some((other) => keyOf(other, index.key) === wanted)) {
      throw new DuplicateKeyError(`E11000 duplicate key error collection: ${db}.${coll} index: ${index.name} dup key: ${wanted}`);
    }
  }
}

class UniqueMemoryStorage extends MemoryStorageAdapter {
  async insertOne(db, coll, doc) {
    await checkUnique(this, db, coll, doc, doc._id);
    return super.insertOne(db, coll, doc);
  }
  async insertMany(db, coll, docs) {
    const stored = [];
    for (const doc of docs) stored.push(await this.insertOne(db, coll, doc));
    return stored;
  }
  async updateById(db, coll, id, doc) {
    await checkUnique(this, db, coll, doc, id);
    return super.updateById(db, coll, id, doc);
  }
}

// A body written as text, the way drivers send it, becomes a function.
function compiled(body) {
  return typeof body === 'string' ? new Function(`return (${body});`)() : body;
}

// The first context of a merge wins, so these take the place of the
// engine's own operators of the same names.
const scripts = Context.init({
  expression: {
    $function: (obj, expr, options) => expression.$function(obj, { ...expr, body: compiled(expr.body) }, options),
  },
  accumulator: {
    $accumulator: (collection, expr, options) => {
      const spec = { ...expr };
      for (const field of ['init', 'accumulate', 'merge', 'finalize']) {
        if (spec[field] !== undefined) spec[field] = compiled(spec[field]);
      }
      return accumulator.$accumulator(collection, spec, options);
    },
  },
});
const context = Context.from(scripts, Context.init({ accumulator, expression, pipeline, projection, query, window }));
const runPipeline = (documents, pipeline, options) =>
  new Aggregator(pipeline, { collation: options?.collation, scriptEnabled: true, context });
AggregationEngine.aggregate = (documents, pipeline, options) => {
  if (!pipeline || pipeline.length === 0) return documents;
  const result = runPipeline(documents, pipeline, options).run(documents);
  return Array.isArray(result) ? result : [];
};
AggregationEngine.aggregateIterator = function* (documents, pipeline, options) {
  yield* runPipeline(documents, pipeline, options).stream(documents);
};

const server = new CongoServer({ port, host: '127.0.0.1' });
// The engine builds its storage in the constructor; put ours in its place
// before anything is stored.
const storage = new UniqueMemoryStorage();
await storage.initialize();
server.storage = storage;
if (server.commandRouter) server.commandRouter.storage = storage;
// The engine's hello carries a topologyVersion, which tells a client's
// monitor to stream: to ask again at once and have the server hold the
// question until its topology changes. The engine answers at once, so every
// connected pool asked thousands of times a second. Without a
// topologyVersion a monitor asks once per heartbeat (heartbeatFrequencyMS,
// 10 s), as it does of a server that cannot stream, and its pool closes
// without waiting on a held question.
const hello = server.commandRouter.handlers.get('hello');
const pollingHello = {
  async handle(context) {
    const { topologyVersion, ...answer } = await hello.handle(context);
    return answer;
  },
};
for (const name of ['hello', 'ismaster', 'isMaster']) server.commandRouter.handlers.set(name, pollingHello);
// "commandCount" tells how many commands it was asked before (itself not
// counted), so that a test can count what an idle client asks.
let commands = 0;
const route = server.commandRouter.route.bind(server.commandRouter);
server.commandRouter.route = async (parsed) => {
  if (parsed.commandName === 'commandCount') return { ok: 1, n: commands };
  ++commands;
  return route(parsed);
};

await server.start();
if (pidFile) writeFileSync(pidFile, `${process.pid}\n`);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    await server.stop().catch(() => {});
    process.exit(0);
  });
}
