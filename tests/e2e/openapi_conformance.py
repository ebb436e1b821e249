"""Checks an answer of the bridge against the OpenAPI document (docs/openapi.json): that its status
is documented for the path and method, that the documented headers are there with values of their
schema, and that the content type and body are those of the documented response, the body checked
against its JSON Schema.

    doc = OpenApiDocument()
    doc.assert_conforms("POST", "/api/v1/cards", status, headers, body)

`headers` is a list of (name, value) pairs or a dict, as bytes or text; `body` is the raw bytes.
"""

import json
import os
import warnings

import jsonschema

DOCUMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "openapi.json")
API_PREFIX = "/api/v1/"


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
        method = "get" if method.upper() == "HEAD" else method.lower()
        return item.get(method)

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

    def assert_conforms(self, method, path, status, headers, body):
        found = self.problems(method, path, status, headers, body)
        if found:
            raise AssertionError("%s %s answered %d against the OpenAPI document:\n  %s"
                                 % (method, path, status, "\n  ".join(found)))
