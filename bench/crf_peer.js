// The peer of crf_tag_bench: crfsuite (npm package crfsuite 1.0.1, a Node
// binding built from its bundled sources) trains a model on the attribute
// lists that crf_tag_bench wrote, then tags the same lists. Prints the
// tagging rate as "peer_tokens_per_second=<n>".
//
// Usage: node crf_peer.js <data file> <work dir> [node_modules dir]
'use strict';
const fs = require('fs');
const path = require('path');

const [dataPath, workDir, modulesDir] = process.argv.slice(2);
const crfsuite = require(modulesDir ? path.join(modulesDir, 'crfsuite') : 'crfsuite');

// Sequences of {x: attribute lists, y: labels}, one block per sequence.
function readSequences(file) {
  const sequences = [];
  let x = [], y = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line === '') {
      if (x.length) sequences.push({x, y});
      x = [];
      y = [];
      continue;
    }
    const fields = line.split('\t');
    y.push(fields[0]);
    x.push(fields.slice(1));
  }
  if (x.length) sequences.push({x, y});
  return sequences;
}

const sequences = readSequences(dataPath);
const modelPath = path.join(workDir, 'crf_peer.model');
const trainer = new crfsuite.Trainer({debug: false});
// A short L-BFGS run: the model's features are those of the data whatever
// the weights, and the tagging work depends only on them.
trainer.set_params({c1: '0', c2: '1', max_iterations: '10'});
for (const s of sequences) trainer.append(s.x, s.y);
trainer.train(modelPath);

const tagger = new crfsuite.Tagger();
if (!tagger.open(modelPath)) {
  console.error('crf_peer: cannot open the trained model');
  process.exit(1);
}
let tokens = 0;
for (const s of sequences) tokens += s.x.length;

let best = Infinity;
let checksum = 0;
for (let round = 0; round < 5; round++) {
  const start = process.hrtime.bigint();
  for (const s of sequences) checksum += tagger.tag(s.x).length;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (seconds < best) best = seconds;
}
if (checksum === 0) console.error('crf_peer: nothing tagged');
console.log(`peer_sequences=${sequences.length} peer_tokens=${tokens}`);
console.log(`peer_tokens_per_second=${(tokens / best).toFixed(0)}`);
