"""A client of the RoomCard Bridge API (/api/v1) for a front-desk program: Python standard library
only. Every answer other than a reply from the encoder is raised as an exception of its own, so
that a caller can never take a failure for a written key.

    client = RoomCardClient("http://127.0.0.1:4444", user="frontdesk", password="...")
    card = client.write_with_retries("0101", "2405011200", "2405021200")
    print(card.reply, card.reply_after_ms)

See docs/api.md for the outcomes and the advice on retries.
"""

import base64
import json
import random
import socket
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid
from dataclasses import dataclass


@dataclass(frozen=True)
class CardReply:
    """The encoder replied during this operation. The bridge does not interpret the reply: what
    it means is the encoder's."""
    operation: str
    reply: str
    reply_hex: str
    reply_after_ms: int
    request_id: str

    @property
    def reply_bytes(self):
        return bytes.fromhex(self.reply_hex)


class RoomCardError(Exception):
    """Any answer that is not a reply of the encoder. `status` is the HTTP status (None when no
    answer came), `outcome` the API's code, `body` the decoded JSON answer when there is one."""

    def __init__(self, message, status=None, outcome=None, body=None, request_id=None, retry_after=None):
        super().__init__(message)
        self.message = message
        self.status = status
        self.outcome = outcome
        self.body = body or {}
        self.request_id = request_id
        self.retry_after = retry_after


class BridgeUnreachable(RoomCardError):
    """No answer: the connection failed or timed out. For a write, the card may or may not have
    been written; a retry with the same Idempotency-Key is safe."""


class ProtocolError(RoomCardError):
    """An answer that is not of the API's shapes (not JSON, an unknown code)."""


class InvalidRequest(RoomCardError):
    """400: the values are wrong; `errors` lists them by field."""

    @property
    def errors(self):
        return self.body.get("errors", [])


class NotAuthorized(RoomCardError):
    """401: the bridge needs a user name and password, or they are wrong."""


class Forbidden(RoomCardError):
    """403: this computer, or this web page, is not allowed to use the bridge."""


class TooManyFailures(RoomCardError):
    """429: too many failed logins from this address; blocked for a while."""


class NotFound(RoomCardError):
    """404: no such API path (an older bridge?)."""


class MethodNotAllowed(RoomCardError):
    """405."""


class NoReply(RoomCardError):
    """504: the encoder was used but did not reply. Check the card on the encoder."""


class PortLost(RoomCardError):
    """500: the encoder's device went away during the operation (unplugged?)."""


class InternalError(RoomCardError):
    """500: anything else that went wrong in the bridge."""


class Interrupted(RoomCardError):
    """409: the first attempt with this key started but the bridge ended before its outcome. The
    card may or may not be written: read the card, then write with a new key."""


class IdempotencyKeyReused(RoomCardError):
    """422: this key was used with another card within 24 hours."""


class Unavailable(RoomCardError):
    """503: nothing was started; try again after `retry_after` seconds."""


class PortUnavailable(Unavailable):
    """503: the encoder's port is missing, held by another program, or not chosen."""


class QueueFull(Unavailable):
    """503: too many card operations wait."""


class Ending(Unavailable):
    """503: the bridge is shutting down."""


class JournalUnavailable(Unavailable):
    """503: the bridge cannot record the write, so it does not start it."""


class LoginsWaiting(Unavailable):
    """503: credentials are set and too many logins wait to be checked; nothing started."""


class RequestTimeout(Unavailable):
    """408: the bridge did not get the whole request in time (a slow or broken network); nothing
    started."""


_BY_OUTCOME = {
    "invalid_request": InvalidRequest, "method_not_allowed": MethodNotAllowed, "not_found": NotFound,
    "no_reply": NoReply, "port_unavailable": PortUnavailable, "queue_full": QueueFull, "ending": Ending,
    "journal_unavailable": JournalUnavailable, "port_lost": PortLost, "interrupted": Interrupted,
    "idempotency_key_reused": IdempotencyKeyReused, "internal_error": InternalError,
}
# The refusals before the API are plain text.
_BY_STATUS = {400: InvalidRequest, 401: NotAuthorized, 403: Forbidden, 408: RequestTimeout, 429: TooManyFailures,
              503: LoginsWaiting}


def new_idempotency_key():
    return uuid.uuid4().hex


class RoomCardClient:
    def __init__(self, base_url="http://127.0.0.1:4444", user=None, password=None, timeout=40.0):
        """`timeout` is per request; a write takes about two seconds, and up to 34 s behind the 16
        operations that may wait ahead of it."""
        self.base_url = base_url.rstrip("/")
        self.timeout = timeout
        self._authorization = None
        if user is not None:
            token = base64.b64encode(("%s:%s" % (user, password or "")).encode("utf-8")).decode("ascii")
            self._authorization = "Basic " + token

    # The calls.

    def status(self):
        return self._call("GET", "/api/v1/status")

    def read(self):
        return self._card(self._call("POST", "/api/v1/cards/read", body={}))

    def write(self, room, checkin, checkout, idempotency_key=None):
        """Writes one card. With an `idempotency_key`, repeating the call with the same key and
        values returns the first outcome without writing another card."""
        headers = {"Idempotency-Key": idempotency_key} if idempotency_key else {}
        body = {"room": room, "checkin": checkin, "checkout": checkout}
        return self._card(self._call("POST", "/api/v1/cards", body=body, headers=headers))

    def write_with_retries(self, room, checkin, checkout, attempts=5, backoff=0.5, max_backoff=8.0,
                           idempotency_key=None, sleep=time.sleep):
        """Writes one card, retrying what is safe to retry: no answer at all (the same key makes a
        repeat return the first outcome) and 503 (nothing started; after its Retry-After, else an
        exponential wait with jitter). Every other outcome is raised at once: a 504 or 500 would
        only be repeated by the bridge, and a 409 needs a read of the card first."""
        key = idempotency_key or new_idempotency_key()
        wait = backoff
        for attempt in range(1, attempts + 1):
            try:
                return self.write(room, checkin, checkout, idempotency_key=key)
            except (BridgeUnreachable, Unavailable) as e:
                if attempt == attempts:
                    raise
                delay = e.retry_after if e.retry_after is not None else wait * (0.5 + random.random() / 2)
                sleep(min(delay, max_backoff))
                wait = min(wait * 2, max_backoff)
        raise AssertionError("unreachable")

    def journal(self, since=None, room=None, limit=None):
        query = {k: v for k, v in (("since", since), ("room", room), ("limit", limit)) if v is not None}
        path = "/api/v1/journal" + ("?" + urllib.parse.urlencode(query) if query else "")
        return self._call("GET", path)["records"]

    # The plumbing.

    @staticmethod
    def _card(answer):
        try:
            return CardReply(answer["operation"], answer["reply"], answer["reply_hex"], answer["reply_after_ms"],
                             answer["request_id"])
        except (KeyError, TypeError):
            raise ProtocolError("a 200 answer without the card reply's fields", status=200, body=answer) from None

    def _call(self, method, path, body=None, headers=None):
        request = urllib.request.Request(self.base_url + path, method=method)
        request.add_header("Accept", "application/json")
        if self._authorization:
            request.add_header("Authorization", self._authorization)
        for name, value in (headers or {}).items():
            request.add_header(name, value)
        if body is not None:
            request.data = json.dumps(body).encode("utf-8")
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=self.timeout) as answer:
                status, answer_headers, raw = answer.status, answer.headers, answer.read()
        except urllib.error.HTTPError as e:
            status, answer_headers, raw = e.code, e.headers, e.read()
        except (urllib.error.URLError, socket.timeout, ConnectionError, OSError) as e:
            reason = getattr(e, "reason", e)
            raise BridgeUnreachable("no answer from the bridge at %s: %s" % (self.base_url, reason)) from None
        except Exception as e:  # http.client's errors for an answer cut off half-way
            raise BridgeUnreachable("no complete answer from the bridge: %r" % e) from None
        return self._decode(status, answer_headers, raw)

    @staticmethod
    def _decode(status, headers, raw):
        retry_after = headers.get("Retry-After")
        retry_after = int(retry_after) if retry_after and retry_after.strip().isdigit() else None
        request_id = headers.get("X-Request-Id")
        media_type = (headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if media_type != "application/json":
            text = raw.decode("utf-8", "replace").strip()
            kind = _BY_STATUS.get(status, ProtocolError)
            raise kind(text or "HTTP %d without a body" % status, status=status, retry_after=retry_after,
                       request_id=request_id)
        try:
            answer = json.loads(raw.decode("utf-8"))
        except ValueError:
            raise ProtocolError("HTTP %d with a body that is not JSON" % status, status=status) from None
        if status == 200:
            return answer
        outcome = answer.get("outcome") if isinstance(answer, dict) else None
        kind = _BY_OUTCOME.get(outcome)
        if kind is None:
            raise ProtocolError("HTTP %d with the unknown outcome %r" % (status, outcome), status=status,
                                body=answer if isinstance(answer, dict) else None)
        raise kind(answer.get("message") or outcome, status=status, outcome=outcome, body=answer,
                   request_id=answer.get("request_id") or request_id, retry_after=retry_after)
