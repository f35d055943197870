// The Automerge side of bench/doc_store: the same document and the same work, timed the same
// way. Prints "name: value unit" lines. Usage: node automerge_bench.mjs WORK_DIR
import * as Automerge from "@automerge/automerge";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const workDir = process.argv[2];
const kinds = ["SSH", "VNC", "RDP", "Varn"];

// The same reproducible ids as the C++ side: splitmix64 of 2n and 2n+1, version-4 bits set.
const mask = (1n << 64n) - 1n;
function splitmix64(x) {
  x = (x + 0x9e3779b97f4a7c15n) & mask;
  x = ((x ^ (x >> 30n)) * 0xbf58476d1ce4e5b9n) & mask;
  x = ((x ^ (x >> 27n)) * 0x94d049bb133111ebn) & mask;
  return x ^ (x >> 31n);
}

function uuid(n) {
  const hex = splitmix64(2n * BigInt(n)).toString(16).padStart(16, "0") +
    splitmix64(2n * BigInt(n) + 1n).toString(16).padStart(16, "0");
  const b = hex.split("");
  b[12] = "4";
  b[16] = "89ab"[parseInt(b[16], 16) & 3];
  const s = b.join("");
  return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20)}`;
}

function profile(n, suffix = "") {
  return {
    name: `Server ${n}${suffix}`,
    host: `host-${n}.example.net`,
    port: 22 + (n % 1000),
    user: `user${n % 97}`,
    kind: kinds[n % 4],
    auth: "Password",
    last_used: "Never",
    presence: "unknown",
    group: n % 3 === 0 ? "Work" : "",
    favorite: n % 7 === 0,
  };
}

function upsert(doc, n, suffix) {
  return Automerge.change(doc, (d) => {
    if (!d.connections) d.connections = {};
    const id = uuid(n);
    const p = profile(n, suffix);
    if (!d.connections[id]) d.connections[id] = {};
    const c = d.connections[id];
    if (c.name === undefined) c.name = "";
    Automerge.updateText(d, ["connections", id, "name"], p.name);
    for (const [k, v] of Object.entries(p)) {
      if (k !== "name") c[k] = v;
    }
  });
}

function figure(name, value, unit) {
  console.log(`${name}: ${value.toFixed(3)} ${unit}`);
}

// 10,000 connections, one change each, saved to a file (kept between runs: building it takes
// minutes); then open + load that file, as the C++ side opens its store and rebuilds the document.
const file = join(workDir, "automerge-10k.bin");
if (!existsSync(file)) {
  let doc = Automerge.init();
  for (let n = 0; n < 10000; n++) doc = upsert(doc, n, "");
  writeFileSync(file, Automerge.save(doc));
}

const loadRuns = [];
for (let run = 0; run < 5; run++) {
  const start = performance.now();
  const loaded = Automerge.load(readFileSync(file));
  loadRuns.push(performance.now() - start);
  const count = Object.keys(loaded.connections).length;
  if (count !== 10000) throw new Error(`loaded ${count} connections`);
}
loadRuns.sort((a, b) => a - b);
figure("automerge_open_load_10k_ms", loadRuns[2], "ms");

// Two replicas with 1,000 shared connections each make 1,000 changes apart, then merge both ways.
let base = Automerge.init();
for (let n = 0; n < 1000; n++) base = upsert(base, n, "");
let left = Automerge.clone(base);
let right = Automerge.clone(base);
for (let n = 0; n < 1000; n++) left = upsert(left, n, " (left)");
for (let n = 0; n < 1000; n++) right = upsert(right, (n * 7) % 1000, " (right)");
const start = performance.now();
left = Automerge.merge(left, right);
right = Automerge.merge(right, left);
figure("automerge_merge_1k_ms", performance.now() - start, "ms");
