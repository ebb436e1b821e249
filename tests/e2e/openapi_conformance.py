"""Checks an answer of the bridge against the OpenAPI document (docs/openapi.json): that its status
is documented for the path and method, that the documented headers are there with values of their
schema, and that the content type and body are those of the documented response, the body checked
against its JSON Schema.

    doc = OpenApiDocument()
    doc.assert_conforms("POST", "/api/v1/cards", status, headers, body)

`headers` is a list of (name, value) pairs or a dict, as bytes or text; `body` is the raw bytes.

When ROOMCARD_OPENAPI_SEEN_DIR names a folder, every answer that conforms is noted there by its
kind (method, path, status and which of the documented bodies it is), one JSON line each, so
that a check after the suites can list the answers the document promises and no test has seen.
"""

import json
import os
import sys
import warnings

import jsonschema

DOCUMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "openapi.json")
API_PREFIX = "/api/v1/"
SEEN_DIR_VARIABLE = "ROOMCARD_OPENAPI_SEEN_DIR"
# The answers that no path item can hold stand in the kinds under these names.
OUTSIDE_PATHS = {"unknown-path": (404, "*"), "method-not-allowed": (405, "*")}


def _text(value):
    return value.decode("latin-1") if isinstance(value, bytes) else value


class OpenApiDocument:
    def __init__(self, path=DOCUMENT):
        with open(path, "rb") as f:
            self.raw = f.read()
        self.document = json.loads(self.raw)
        with warnings.catch_warnings():
            # Newer jsonschema prefers its `referencing` package; Debian's has only the resolver.
            warnings.simplefilter("ignore", DeprecationWarning)
            self._resolver = jsonschema.RefResolver.from_schema(self.document)

    def _resolve(self, node):
        while isinstance(node, dict) and "$ref" in node:
            node = self._resolver.resolve(node["$ref"])[1]
        return node

    def _schema_problems(self, schema, instance, where):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            validator = jsonschema.Draft202012Validator(schema, resolver=self._resolver)
            return ["%s: %s at %s" % (where, e.message, "/".join(str(p) for p in e.absolute_path) or "top")
                    for e in validator.iter_errors(instance)]

    def operation(self, method, path):
        """The operation object for `method` and `path` (HEAD is answered as GET), or None."""
        item = self.document["paths"].get(path.split("?", 1)[0])
        if item is None:
            return None
        if method.upper() == "HEAD" and "head" not in item:
            return item.get("get")
        return item.get(method.lower())

    def documented_statuses(self, method, path):
        op = self.operation(method, path)
        return set() if op is None else {int(s) for s in op["responses"] if s.isdigit()}

    def _outside_paths(self, case):
        """The answers no path item can hold (a method a path does not take, a path not listed),
        which the document keeps beside its paths."""
        return self._resolve(self.document["x-answers-outside-paths"][case])

    def expected_response(self, method, path, status):
        """The response object the document gives for this answer, and a problem text or None."""
        bare = path.split("?", 1)[0]
        item = self.document["paths"].get(bare)
        if item is None:
            if bare.startswith(API_PREFIX) and status == 404:
                return self._outside_paths("unknown-path"), None
            return None, "%s is not a documented path" % bare
        op = self.operation(method, bare)
        if op is None:
            if status == 405:
                return self._outside_paths("method-not-allowed"), None
            return None, "%s %s is not documented (a 405 would be)" % (method, bare)
        response = op["responses"].get(str(status)) or op["responses"].get("default")
        if response is None:
            return None, "status %d is not documented for %s %s (documented: %s)" % (
                status, method, bare, sorted(self.documented_statuses(method, bare)))
        return self._resolve(response), None

    def problems(self, method, path, status, headers, body):
        """Every way in which the answer departs from the document; empty when it conforms."""
        response, problem = self.expected_response(method, path, status)
        if problem:
            return [problem]
        pairs = headers.items() if isinstance(headers, dict) else headers
        received = {}
        for name, value in pairs:
            received.setdefault(_text(name).lower(), _text(value))
        found = []
        for name, header in (response.get("headers") or {}).items():
            header = self._resolve(header)
            value = received.get(name.lower())
            if value is None:
                if header.get("required"):
                    found.append("header %s is missing" % name)
                continue
            schema = header.get("schema", {})
            instance = value
            if schema.get("type") == "integer":
                try:
                    instance = int(value)
                except ValueError:
                    found.append("header %s: %r is not an integer" % (name, value))
                    continue
            found += self._schema_problems(schema, instance, "header %s" % name)

        content = response.get("content")
        content_type = received.get("content-type", "")
        media_type = content_type.split(";", 1)[0].strip().lower()
        if not content:
            if body:
                found.append("a body where the document has none")
            return found
        if media_type not in content:
            return found + ["content type %r is none of %s" % (content_type, sorted(content))]
        parameters = [p.strip().lower().replace(" ", "") for p in content_type.split(";")[1:]]
        # The API's JSON always names its character set; the access refusals are plain ASCII.
        if media_type == "application/json" and "charset=utf-8" not in parameters:
            found.append("content type %r does not name charset=utf-8" % content_type)
        # Where a status is answered both by the API and by a text refusal before it, the
        # document cannot require these headers of the response; every JSON answer has them.
        if media_type == "application/json" and path.startswith(API_PREFIX):
            if not received.get("x-request-id"):
                found.append("a JSON answer without X-Request-Id")
            if received.get("cache-control") != "no-store":
                found.append("a JSON answer without Cache-Control: no-store")
        try:
            text = body.decode("utf-8")
        except UnicodeDecodeError as e:
            return found + ["body is not UTF-8: %s" % e]
        schema = content[media_type].get("schema", {})
        if media_type == "application/json":
            try:
                instance = json.loads(text)
            except ValueError as e:
                return found + ["body is not JSON: %s" % e]
        else:
            instance = text
        return found + self._schema_problems(schema, instance, "body")

    def _body_variants(self, response):
        """The bodies a response object allows, each named: the outcome for an API error (one
        per value its schema lists), the text for a refusal with listed texts, else the media
        type; "no body" for a response without content."""
        content = response.get("content")
        if not content:
            return ["no body"]
        variants = []
        for media_type, media in sorted(content.items()):
            schema = self._resolve(media.get("schema", {}))
            # An error's outcomes are those every part of its schema allows: the shared shape
            # lists them all, the response narrows them.
            outcomes = None
            for part in schema.get("allOf", []):
                listed = self._resolve(part).get("properties", {}).get("outcome", {}).get("enum")
                if listed is not None:
                    outcomes = [o for o in listed if outcomes is None or o in outcomes]
            outcomes = outcomes or []
            texts = schema.get("enum", []) if media_type == "text/plain" else []
            variants += outcomes or texts or [media_type]
        return variants

    def _variant_of(self, response, headers, body):
        """Which of the response's named bodies this answer is."""
        pairs = headers.items() if isinstance(headers, dict) else headers
        content_type = ""
        for name, value in pairs:
            if _text(name).lower() == "content-type":
                content_type = _text(value)
                break
        media_type = content_type.split(";", 1)[0].strip().lower()
        variants = self._body_variants(response)
        if variants == ["no body"]:
            return "no body"
        text = body.decode("utf-8", "replace")
        if media_type == "application/json":
            try:
                outcome = json.loads(text).get("outcome")
            except (ValueError, AttributeError):
                outcome = None
            if outcome in variants:
                return outcome
        elif text in variants:
            return text
        return media_type

    def documented_kinds(self):
        """Every answer the document promises, as (method, path, status, body variant); the
        answers outside the paths under the path "*" and the method of their case."""
        kinds = set()
        for path, item in self.document["paths"].items():
            for method, op in item.items():
                # A HEAD answer carries no body to tell its kind by; its GET's kinds stand for it.
                if not isinstance(op, dict) or "responses" not in op or method == "head":
                    continue
                for status, response in op["responses"].items():
                    if status.isdigit():
                        for variant in self._body_variants(self._resolve(response)):
                            kinds.add((method.upper(), path, int(status), variant))
        for case, (status, path) in OUTSIDE_PATHS.items():
            for variant in self._body_variants(self._outside_paths(case)):
                kinds.add((case, path, status, variant))
        return kinds

    def kind_of(self, method, path, status, headers, body):
        """The documented kind a conforming answer is."""
        bare = path.split("?", 1)[0]
        response, _ = self.expected_response(method, bare, status)
        variant = self._variant_of(response, headers, body)
        if bare not in self.document["paths"]:
            return ("unknown-path", "*", status, variant)
        if self.operation(method, bare) is None:
            return ("method-not-allowed", "*", status, variant)
        return ("GET" if method.upper() == "HEAD" else method.upper(), bare, status, variant)

    def _note_seen(self, method, path, status, headers, body):
        folder = os.environ.get(SEEN_DIR_VARIABLE)
        if not folder or method.upper() == "HEAD":
            # A HEAD answer carries no body to tell its kind by.
            return
        os.makedirs(folder, exist_ok=True)
        name = os.path.splitext(os.path.basename(sys.argv[-1]))[0] or "run"
        with open(os.path.join(folder, "%s-%d.jsonl" % (name, os.getpid())), "a", encoding="utf-8") as f:
            f.write(json.dumps(list(self.kind_of(method, path, status, headers, body))) + "\n")

    def assert_conforms(self, method, path, status, headers, body):
        found = self.problems(method, path, status, headers, body)
        if found:
            raise AssertionError("%s %s answered %d against the OpenAPI document:\n  %s"
                                 % (method, path, status, "\n  ".join(found)))
        self._note_seen(method, path, status, headers, body)


def seen_kinds(folder):
    """The kinds noted in `folder` by the runs of the suites."""
    kinds = set()
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    method, path, status, variant = json.loads(line)
                    kinds.add((method, path, status, variant))
    return kinds
