// Runs d3-force-3d on a graph written by bench_layout and prints the seconds per tick.
// Usage: node tick.mjs GRAPH.json FRAMES
import { readFileSync } from 'node:fs';
import { forceSimulation, forceLink, forceManyBody, forceCenter } from 'd3-force-3d';

const [file, framesText] = process.argv.slice(2);
const graph = JSON.parse(readFileSync(file, 'utf8'));
const frames = Number(framesText);
const nodes = graph.nodes.map(([x, y, z], index) => ({ index, x, y, z }));
const links = graph.links.map(([source, target]) => ({ source, target }));

// The defaults a web page would start from: links, many-body charge, centring.
const simulation = forceSimulation(nodes, 3)
  .force('link', forceLink(links))
  .force('charge', forceManyBody())
  .force('center', forceCenter())
  .stop();

simulation.tick(); // warm up the JIT on the first tick
const start = process.hrtime.bigint();
for (let i = 0; i < frames; ++i) simulation.tick();
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(JSON.stringify({ nodes: nodes.length, frames, secondsPerTick: seconds / frames }));
