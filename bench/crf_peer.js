// The peer of crf_tag_bench and crf_train_bench: crfsuite (npm package
// crfsuite 1.0.1, a Node binding built from its bundled sources).
//
// Tagging: trains a model on the attribute lists that crf_tag_bench wrote,
// then tags the same lists. Prints the tagging rate as
// "peer_tokens_per_second=<n>".
// Training: trains with L-BFGS (c1 = 0, c2 = 0.005) on the lists that
// crf_train_bench wrote, its log on standard output (one "Seconds required
// for this iteration" line per iteration), then tags the held-out lists and
// prints "peer_heldout_accuracy=<share>".
//
// Usage: node crf_peer.js <data file> <work dir> [node_modules dir]
//        node crf_peer.js train <training lists> <held-out lists> <work dir> <node_modules dir> <iterations>
'use strict';
const fs = require('fs');
const path = require('path');

const training = process.argv[2] === 'train';
const [dataPath, workDir, modulesDir] = process.argv.slice(2);
const [, trainPath, heldOutPath, trainWorkDir, trainModulesDir, iterations] = process.argv.slice(2);
const crfsuite = require(path.join(training ? trainModulesDir : modulesDir || '', 'crfsuite'));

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

function trainAndTagHeldOut() {
  const trainer = new crfsuite.Trainer({debug: true});
  trainer.set_params({c1: '0', c2: '0.005', max_iterations: String(iterations)});
  for (const s of readSequences(trainPath)) trainer.append(s.x, s.y);
  const modelPath = path.join(trainWorkDir, 'crf_peer_trained.model');
  trainer.train(modelPath);
  const tagger = new crfsuite.Tagger();
  if (!tagger.open(modelPath)) {
    console.error('crf_peer: cannot open the trained model');
    process.exit(1);
  }
  let right = 0, all = 0;
  for (const s of readSequences(heldOutPath)) {
    const tagged = tagger.tag(s.x);
    const labels = Array.isArray(tagged) ? tagged : tagged.result;
    for (let i = 0; i < labels.length; i++) right += labels[i] === s.y[i] ? 1 : 0;
    all += s.y.length;
  }
  console.log(`peer_heldout_accuracy=${(right / all).toFixed(4)}`);
}

function tagTheSameLists() {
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
}

if (training) trainAndTagHeldOut();
else tagTheSameLists();
