#!/usr/bin/env python3
"""The expected sentence vectors of the tiny test model, computed apart from the C++ encoder.

Builds the same weights as tiny_model.cpp (one 32-bit LCG per tensor, seeded by
the FNV-1a hash of the tensor's name, each value k/256 for k in -128..127 so
that F16 and BF16 hold it exactly), runs the BERT forward pass in double
precision on hand-made token ids, and writes tiny_model/expected_vectors.json.
Plain Python 3, no third-party modules. Run it again after changing the cases
or the model; the test itself never needs Python.
"""

import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, "tiny_model")

# (role, text, ids) with the ids worked out by hand from tiny_model/tokenizer.json:
# "query: " and "passage: " give ▁query(5)/▁passage(7) and ":"(6).
CASES = [
    ("query", "abcd", [0, 5, 6, 8, 9, 2]),
    ("passage", "abcd", [0, 7, 6, 8, 9, 2]),
    ("query", "мир мим", [0, 5, 6, 15, 16, 17, 3, 2]),
    ("passage", "\ufb01le \uff21\uff22", [0, 7, 6, 12, 13, 14, 2]),
    ("query", "", [0, 5, 6, 4, 2]),
    # Twenty words, cut to the 16 positions with </s> kept last.
    ("passage", " ".join(["ab"] * 20), [0, 7, 6] + [8] * 12 + [2]),
]


def fnv1a32(text):
    h = 2166136261
    for b in text.encode("utf-8"):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def weights(name, count):
    state = fnv1a32(name)
    out = []
    for _ in range(count):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        out.append(((state >> 24) - 128) / 256.0)
    return out


def matrix(name, rows, cols):
    flat = weights(name, rows * cols)
    return [flat[r * cols:(r + 1) * cols] for r in range(rows)]


def linear(x, w, b):
    return [[sum(xi * wi for xi, wi in zip(row, wrow)) + bo for wrow, bo in zip(w, b)] for row in x]


def layer_norm(x, gamma, beta, eps):
    out = []
    for row in x:
        mean = sum(row) / len(row)
        var = sum((v - mean) ** 2 for v in row) / len(row)
        inv = 1.0 / math.sqrt(var + eps)
        out.append([(v - mean) * inv * g + b for v, g, b in zip(row, gamma, beta)])
    return out


def add(a, b):
    return [[x + y for x, y in zip(ra, rb)] for ra, rb in zip(a, b)]


def sentence_vector(config, ids):
    h = config["hidden_size"]
    heads = config["num_attention_heads"]
    inter = config["intermediate_size"]
    eps = config["layer_norm_eps"]
    d = h // heads

    def norm(base, x):
        return layer_norm(x, weights(base + ".weight", h), weights(base + ".bias", h), eps)

    def dense(base, x, out, inp):
        return linear(x, matrix(base + ".weight", out, inp), weights(base + ".bias", out))

    word = matrix("embeddings.word_embeddings.weight", config["vocab_size"], h)
    position = matrix("embeddings.position_embeddings.weight", config["max_position_embeddings"], h)
    token_type = matrix("embeddings.token_type_embeddings.weight", config["type_vocab_size"], h)
    x = [[word[i][c] + position[t][c] + token_type[0][c] for c in range(h)] for t, i in enumerate(ids)]
    x = norm("embeddings.LayerNorm", x)

    for layer in range(config["num_hidden_layers"]):
        base = "encoder.layer.%d." % layer
        q = dense(base + "attention.self.query", x, h, h)
        k = dense(base + "attention.self.key", x, h, h)
        v = dense(base + "attention.self.value", x, h, h)
        context = [[0.0] * h for _ in ids]
        for head in range(heads):
            cols = range(head * d, (head + 1) * d)
            for i in range(len(ids)):
                scores = [sum(q[i][c] * k[j][c] for c in cols) / math.sqrt(d) for j in range(len(ids))]
                top = max(scores)
                exps = [math.exp(s - top) for s in scores]
                total = sum(exps)
                for c in cols:
                    context[i][c] = sum(e / total * v[j][c] for j, e in enumerate(exps))
        x = norm(base + "attention.output.LayerNorm", add(x, dense(base + "attention.output.dense", context, h, h)))
        hidden = dense(base + "intermediate.dense", x, inter, h)
        hidden = [[0.5 * u * (1.0 + math.erf(u / math.sqrt(2.0))) for u in row] for row in hidden]
        x = norm(base + "output.LayerNorm", add(x, dense(base + "output.dense", hidden, h, inter)))

    mean = [sum(row[c] for row in x) / len(x) for c in range(h)]
    length = math.sqrt(sum(m * m for m in mean))
    return [m / length for m in mean]


def main():
    with open(os.path.join(MODEL, "config.json"), encoding="utf-8") as f:
        config = json.load(f)
    cases = [{"role": role, "text": text, "ids": ids, "vector": sentence_vector(config, ids)}
             for role, text, ids in CASES]
    lines = [json.dumps(case, ensure_ascii=False) for case in cases]
    with open(os.path.join(MODEL, "expected_vectors.json"), "w", encoding="utf-8") as f:
        f.write('{"cases": [\n' + ",\n".join(lines) + "\n]}\n")


if __name__ == "__main__":
    main()
