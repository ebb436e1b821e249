"""After the suites that hold the bridge's answers against the OpenAPI document: every answer the
document promises (method, path, status, and which of its bodies) must have been seen at least
once, or the document promises what no test has shown the bridge to do.

    ROOMCARD_OPENAPI_SEEN_DIR=<folder the suites noted their answers in> python3 check_openapi_answers_seen.py
"""

import os
import sys

from openapi_conformance import SEEN_DIR_VARIABLE, OpenApiDocument, seen_kinds

# Promised, and true, but beyond an honest test from outside: only a fault of the bridge itself
# (an exception no input is known to cause) answers internal_error.
NOT_PRODUCIBLE_FROM_OUTSIDE = {
    (method, path, 500, "internal_error")
    for method, path in (("GET", "/api/v1/status"), ("GET", "/api/v1/journal"), ("GET", "/api/v1/openapi.json"),
                         ("POST", "/api/v1/cards"), ("POST", "/api/v1/cards/read"))
}


def main():
    folder = os.environ.get(SEEN_DIR_VARIABLE)
    if not folder:
        print("%s is not set" % SEEN_DIR_VARIABLE, file=sys.stderr)
        return 2
    documented = OpenApiDocument().documented_kinds()
    seen = seen_kinds(folder)
    if not seen:
        print("no answers were noted in %s: did the suites run?" % folder, file=sys.stderr)
        return 1
    unseen = sorted(documented - seen - NOT_PRODUCIBLE_FROM_OUTSIDE, key=str)
    undocumented = sorted(seen - documented, key=str)
    shown = sorted(NOT_PRODUCIBLE_FROM_OUTSIDE & seen, key=str)
    for kind in unseen:
        print("documented, never seen: %s %s %d %s" % kind, file=sys.stderr)
    for kind in undocumented:
        print("seen, not documented: %s %s %d %s" % kind, file=sys.stderr)
    for kind in shown:
        print("seen after all, so no longer beyond a test: %s %s %d %s" % kind, file=sys.stderr)
    print("%d documented answers, %d seen" % (len(documented), len(seen & documented)))
    return 1 if unseen or undocumented or shown else 0


if __name__ == "__main__":
    sys.exit(main())
