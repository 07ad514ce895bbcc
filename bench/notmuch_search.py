#!/usr/bin/python3
# The peer's side of letter_search_bench: notmuch's own library, in process,
# answering what our letter search answers (how many letters match, and the
# newest 200 of them with sender, subject and date). Run by the bench with
# Debian's python3 and python3-notmuch2; prints one line per query:
# "<query> <matches> <median ms>".
import statistics
import sys
import time

import notmuch2


def one_search(db, query):
    count = db.count_messages(query)
    shown = 0
    for message in db.messages(query, sort=notmuch2.Database.SORT.NEWEST_FIRST):
        message.header("from")
        message.header("subject")
        message.date
        shown += 1
        if shown == 200:
            break
    return count


def main():
    database, runs, queries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    db = notmuch2.Database(path=database, config=notmuch2.Database.CONFIG.EMPTY)
    for query in queries:
        count = one_search(db, query)  # the first run warms the caches, as ours does
        times = []
        for _ in range(runs):
            began = time.perf_counter()
            one_search(db, query)
            times.append((time.perf_counter() - began) * 1000)
        print(query, count, f"{statistics.median(times):.3f}", flush=True)


main()
