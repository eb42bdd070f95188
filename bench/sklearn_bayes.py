#!/usr/bin/python3
"""The naive Bayes benchmark's peer: scikit-learn's MultinomialNB.

Usage: sklearn_bayes.py POSITIVE_LIST NEGATIVE_LIST SENTENCES ROUNDS

Trains a word-count vectorizer (tokens [a-z0-9]+, the benchmark's five stop
words left out) and a multinomial naive Bayes on the documents named in the
two lists, then classifies each line of SENTENCES ("label<TAB>text", label 1
positive, 0 negative) with one predict_proba call per sentence, as a host
scoring texts one at a time does, ROUNDS times after one untimed round.
Prints one line: "seconds_per_call CPU wall_per_call WALL accuracy A calls N",
the CPU time (process time) and wall time of one call averaged over the timed
rounds.
"""
import sys
import time

from sklearn.feature_extraction.text import CountVectorizer
from sklearn.naive_bayes import MultinomialNB
from sklearn.pipeline import make_pipeline

STOP_WORDS = ["the", "a", "it", "is", "and"]


def documents(list_path):
    with open(list_path) as names:
        for name in names:
            name = name.strip()
            if name:
                with open(name) as f:
                    yield f.read()


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    positive, negative, sentences_path, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    texts, labels = [], []
    for label, path in ((1, positive), (0, negative)):
        for text in documents(path):
            texts.append(text)
            labels.append(label)
    model = make_pipeline(CountVectorizer(token_pattern=r"[a-z0-9]+", stop_words=STOP_WORDS), MultinomialNB())
    model.fit(texts, labels)
    # Column of the positive class in predict_proba's answer.
    positive_column = list(model.classes_).index(1)

    sentences, truth = [], []
    with open(sentences_path) as f:
        for line in f:
            label, text = line.rstrip("\n").split("\t", 1)
            truth.append(int(label))
            sentences.append(text)

    def one_round():
        right = 0
        for text, label in zip(sentences, truth):
            p = model.predict_proba([text])[0][positive_column]
            right += (p > 0.5) == (label == 1)
        return right

    one_round()  # untimed: first calls pay for imports and caches
    cpu0, wall0 = time.process_time(), time.perf_counter()
    right = 0
    for _ in range(rounds):
        right += one_round()
    cpu, wall = time.process_time() - cpu0, time.perf_counter() - wall0
    calls = rounds * len(sentences)
    print("seconds_per_call %.9g wall_per_call %.9g accuracy %.6f calls %d" %
          (cpu / calls, wall / calls, right / calls, calls))


if __name__ == "__main__":
    main()
