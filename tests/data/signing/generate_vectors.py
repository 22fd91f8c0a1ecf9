#!/usr/bin/env python3
"""Writes vectors.json: Signature Version 4 cases with the canonical request, the
string to sign and the signature that botocore computes for them.

Run it with a Python that has botocore (the machine's python3 does):

    python3 tests/data/signing/generate_vectors.py

The cases of the published S3 examples (access key AKIAIOSFODNN7EXAMPLE, 24 May
2013) are checked against their published signatures before anything is written, so
the file is anchored outside both botocore and this project. The URLs are built here
with urllib, independently of the program's own URL building.
"""

import base64
import datetime
import hashlib
import ipaddress
import json
import pathlib
import sys
from unittest import mock
from urllib.parse import parse_qsl, quote, urlsplit

import botocore
import botocore.auth
from botocore.auth import S3SigV4Auth, S3SigV4QueryAuth
from botocore.awsrequest import AWSRequest
from botocore.config import Config
from botocore.credentials import Credentials

HERE = pathlib.Path(__file__).resolve().parent

DOC_ACCESS_KEY = "AKIAIOSFODNN7EXAMPLE"
DOC_SECRET_KEY = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
DOC_TIME = "2013-05-24T00:00:00Z"

OUR_ACCESS_KEY = "AKIDTARNEXAMPLE00001"
OUR_SECRET_KEY = "tarn/Secret+Key=Example0123456789abcdef"
OUR_TIME = "2024-03-15T08:09:10Z"
ENDPOINT = "https://s3.eu-central-1.example.com"
REGION = "eu-central-1"


def encode(text, keep_slashes=False):
    # RFC 3986 unreserved characters stay; every other UTF-8 byte is escaped.
    return quote(text, safe="/~" if keep_slashes else "~")


def encode_query(items):
    return "&".join(encode(n) if v is None else f"{encode(n)}={encode(v)}" for n, v in items)


def bucket_url(endpoint, bucket, key=None, query=()):
    parts = urlsplit(endpoint)
    host = parts.hostname
    try:
        ipaddress.ip_address(host)
        ip_literal = True
    except ValueError:
        ip_literal = False
    authority = f"[{host}]" if ":" in host else host
    if parts.port is not None:
        authority += f":{parts.port}"
    if ip_literal:
        url = f"{parts.scheme}://{authority}/{bucket}"
        if key is not None:
            url += "/" + encode(key, keep_slashes=True)
    else:
        url = f"{parts.scheme}://{bucket}.{authority}/"
        if key is not None:
            url += encode(key, keep_slashes=True)
    if query:
        url += "?" + encode_query(query)
    return url


def url_of(case):
    """The unsigned URL of a case, as the program's URL functions must build it."""
    target = case["url"]
    if "literal" in target:
        return target["literal"]
    endpoint, bucket, call = case["endpoint"], case["bucketName"], target["call"]
    if call == "objectURL":
        return bucket_url(endpoint, bucket, target["key"])
    if call == "listURL":
        query = [("list-type", "2"), ("prefix", target.get("prefix") or "")]
        if target.get("delimiter") is not None:
            query.append(("delimiter", target["delimiter"]))
        if target.get("continuationToken") is not None:
            query.append(("continuation-token", target["continuationToken"]))
        query.append(("encoding-type", "url"))
        return bucket_url(endpoint, bucket, None, query)
    if call == "deleteObjectsURL":
        return bucket_url(endpoint, bucket, None, [("delete", None)])
    if call == "listMultipartUploadsURL":
        query = [("uploads", None), ("max-uploads", str(target["maxUploads"]))]
        if target.get("keyMarker"):
            query.append(("key-marker", target["keyMarker"]))
        if target.get("uploadIdMarker"):
            query.append(("upload-id-marker", target["uploadIdMarker"]))
        if target["urlEncodedKeys"]:
            query.append(("encoding-type", "url"))
        return bucket_url(endpoint, bucket, None, query)
    if call == "createMultipartUploadURL":
        return bucket_url(endpoint, bucket, target["key"], [("uploads", None)])
    if call == "uploadPartURL":
        query = [("partNumber", str(target["partNumber"])), ("uploadId", target["uploadId"])]
        return bucket_url(endpoint, bucket, target["key"], query)
    if call in ("abortMultipartUploadURL", "completeMultipartUploadURL"):
        return bucket_url(endpoint, bucket, target["key"], [("uploadId", target["uploadId"])])
    if call == "presignedDownloadURL":
        return bucket_url(endpoint, bucket, target["key"], [tuple(i) for i in target.get("extraQuery", [])])
    raise ValueError(f"unknown call {call}")


def headers_of(case):
    headers = []
    if case.get("contentType") is not None:
        headers.append(("Content-Type", case["contentType"]))
    headers += [tuple(h) for h in case.get("headers", [])]
    source = case.get("copySource")
    if source:
        value = "/" + source["bucketName"] + "/" + encode(source["key"], keep_slashes=True)
        if source["move"]:
            value += "?move=true"
        headers.append(("x-amz-copy-source", value))
    return headers


class Recording:
    """Keeps the texts botocore computes on its way to the signature."""

    def canonical_request(self, request):
        self.recorded_canonical = super().canonical_request(request)
        return self.recorded_canonical

    def string_to_sign(self, request, canonical_request):
        self.recorded_sts = super().string_to_sign(request, canonical_request)
        return self.recorded_sts

    def signature(self, string_to_sign, request):
        self.recorded_signature = super().signature(string_to_sign, request)
        return self.recorded_signature


class HeaderAuth(Recording, S3SigV4Auth):
    # The program always sends x-amz-date and leaves a caller's "Date" header as it
    # is (as the published PUT example does); botocore would rewrite "Date" and drop
    # x-amz-date instead.
    def _set_necessary_date_headers(self, request):
        if "X-Amz-Date" in request.headers:
            del request.headers["X-Amz-Date"]
        request.headers["X-Amz-Date"] = request.context["timestamp"]


class QueryAuth(Recording, S3SigV4QueryAuth):
    pass


def at(time_text):
    moment = datetime.datetime.strptime(time_text, "%Y-%m-%dT%H:%M:%SZ")
    return mock.patch.object(botocore.auth, "get_current_datetime", lambda *a, **k: moment)


def sign_header_case(case):
    url = url_of(case)
    credentials = Credentials(case["accessKeyID"], case["secretAccessKey"])
    auth = HeaderAuth(credentials, "s3", case["region"])
    request = AWSRequest(method=case["method"], url=url, data=case.get("body", "").encode())
    for name, value in headers_of(case):
        request.headers[name] = value  # appends: repeated names stay repeated
    # Always hash the body, also over https with a Content-MD5 header.
    request.context["client_config"] = Config(s3={"payload_signing_enabled": True})
    with at(case["time"]):
        auth.add_auth(request)
    return {
        "url": url,
        "canonicalRequest": auth.recorded_canonical,
        "stringToSign": auth.recorded_sts,
        "signature": auth.recorded_signature,
        "authorization": request.headers["Authorization"],
    }


def sign_query_case(case):
    url = url_of(case)
    credentials = Credentials(case["accessKeyID"], case["secretAccessKey"])
    auth = QueryAuth(credentials, "s3", case["region"], expires=case["expiresIn"])
    request = AWSRequest(method=case["method"], url=url)
    with at(case["time"]):
        auth.add_auth(request)
    # The program keeps the existing query text and appends the signing items.
    signing = [
        ("X-Amz-Algorithm", "AWS4-HMAC-SHA256"),
        ("X-Amz-Credential", f"{case['accessKeyID']}/{case['time'][:10].replace('-', '')}/{case['region']}/s3/aws4_request"),
        ("X-Amz-Date", case["time"].replace("-", "").replace(":", "")),
        ("X-Amz-Expires", str(case["expiresIn"])),
        ("X-Amz-SignedHeaders", "host"),
        ("X-Amz-Signature", auth.recorded_signature),
    ]
    expected = url + ("&" if "?" in url else "?") + encode_query(signing)
    # botocore writes the same items, though a value-less one gets an "=".
    ours, theirs = urlsplit(expected), urlsplit(request.url)
    assert ours[:3] == theirs[:3], (expected, request.url)
    assert parse_qsl(ours.query, keep_blank_values=True) == parse_qsl(theirs.query, keep_blank_values=True), (
        expected,
        request.url,
    )
    return {
        "url": expected,
        "canonicalRequest": auth.recorded_canonical,
        "stringToSign": auth.recorded_sts,
        "signature": auth.recorded_signature,
    }


def doc(name, **fields):
    case = {
        "name": name,
        "source": "published example",
        "endpoint": "https://s3.amazonaws.com",
        "bucketName": "examplebucket",
        "region": "us-east-1",
        "accessKeyID": DOC_ACCESS_KEY,
        "secretAccessKey": DOC_SECRET_KEY,
        "time": DOC_TIME,
        "method": "GET",
        "via": "builder",
    }
    case.update(fields)
    return case


def ours(name, **fields):
    case = {
        "name": name,
        "source": "botocore",
        "endpoint": ENDPOINT,
        "bucketName": "media",
        "region": REGION,
        "accessKeyID": OUR_ACCESS_KEY,
        "secretAccessKey": OUR_SECRET_KEY,
        "time": OUR_TIME,
        "method": "GET",
        "via": "builder",
    }
    case.update(fields)
    return case


def md5_base64(text):
    return base64.b64encode(hashlib.md5(text.encode()).digest()).decode()


DELETE_BODY = (
    '<?xml version="1.0" encoding="UTF-8"?><Delete><Quiet>true</Quiet>'
    "<Object><Key>a b.txt</Key></Object><Object><Key>photos/été.jpg</Key></Object></Delete>"
)
COMPLETE_BODY = (
    "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"a54357aff0632cce46d942af68356b38\"</ETag>"
    "</Part></CompleteMultipartUpload>"
)

HEADER_CASES = [
    doc("published GET object with Range", url={"call": "objectURL", "key": "test.txt"},
        headers=[["Range", "bytes=0-9"]],
        documentedSignature="f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"),
    doc("published PUT object", method="PUT", url={"call": "objectURL", "key": "test$file.text"},
        headers=[["Date", "Fri, 24 May 2013 00:00:00 GMT"], ["x-amz-storage-class", "REDUCED_REDUNDANCY"]],
        body="Welcome to Amazon S3.",
        documentedSignature="98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"),
    doc("published GET bucket lifecycle", url={"literal": "https://examplebucket.s3.amazonaws.com/?lifecycle"},
        documentedSignature="fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"),
    doc("published list objects", url={"literal": "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J"},
        documentedSignature="34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"),
    ours("key with space and plus", url={"call": "objectURL", "key": "photos/2024 summer/a+b.jpg"}),
    ours("key with reserved characters", url={"call": "objectURL", "key": "100%/~tilde-._/eq=&q?h#c:at@,$!'.txt"}),
    ours("key with non-ASCII letters", url={"call": "objectURL", "key": "文档/été/Ünïcödé 😀.txt"}),
    ours("key with leading, doubled and trailing slashes",
         url={"call": "objectURL", "key": "/leading//doubled/trailing/"}),
    ours("empty key with a range", url={"call": "objectURL", "key": ""}, headers=[["Range", "bytes=0-0"]]),
    ours("listing with prefix, delimiter and token",
         url={"call": "listURL", "prefix": "photos/2024 summer/", "delimiter": "/",
              "continuationToken": "1/abc+def==~x"}),
    ours("listing without prefix, empty delimiter", url={"call": "listURL", "prefix": None, "delimiter": ""}),
    ours("batch delete with value-less query item", method="POST", url={"call": "deleteObjectsURL"},
         contentType="application/xml", headers=[["Content-MD5", md5_base64(DELETE_BODY)]], body=DELETE_BODY),
    ours("multipart listing with markers",
         url={"call": "listMultipartUploadsURL", "keyMarker": "a b/c", "uploadIdMarker": "id+1/=", "maxUploads": 1000,
              "urlEncodedKeys": True}),
    ours("multipart listing of keys as stored",
         url={"call": "listMultipartUploadsURL", "keyMarker": "a b/c", "uploadIdMarker": None, "maxUploads": 1000,
              "urlEncodedKeys": False}),
    ours("multipart create", method="POST", url={"call": "createMultipartUploadURL", "key": "big file.bin"},
         contentType="application/octet-stream", headers=[["x-amz-meta-origin", "tarn"]]),
    ours("part upload", method="PUT",
         url={"call": "uploadPartURL", "key": "big file.bin", "partNumber": 3, "uploadId": "2~VXBsb2FkIElE+/="},
         body="part three bytes"),
    ours("multipart complete", method="POST",
         url={"call": "completeMultipartUploadURL", "key": "big file.bin", "uploadId": "2~VXBsb2FkIElE+/="},
         contentType="application/xml", body=COMPLETE_BODY),
    ours("multipart abort", method="DELETE",
         url={"call": "abortMultipartUploadURL", "key": "big file.bin", "uploadId": "2~VXBsb2FkIElE+/="}),
    ours("header trimming and inner spaces", method="PUT", url={"call": "objectURL", "key": "notes.txt"},
         contentType="text/plain;  charset=utf-8",
         headers=[["x-amz-meta-note", "  two  inner   spaces\tand a tab  "], ["Cache-Control", "  no-cache  "]],
         body="hello"),
    ours("server-side move", method="PUT", url={"call": "objectURL", "key": "dest/new name.txt"},
         headers=[["x-amz-metadata-directive", "REPLACE"]],
         copySource={"bucketName": "media", "key": "src/a b+c.txt", "move": True}),
    ours("folder marker with empty body", method="PUT", url={"call": "objectURL", "key": "new folder/"},
         contentType="application/x-directory"),
    ours("endpoint with a port", endpoint="http://localhost:9000", url={"call": "objectURL", "key": "a.txt"}),
    ours("endpoint with the default port", endpoint="https://s3.example.com:443",
         url={"call": "objectURL", "key": "a.txt"}),
    ours("IPv4 endpoint is path-style", endpoint="http://127.0.0.1:9000",
         url={"call": "objectURL", "key": "dir/a b.txt"}),
    ours("IPv4 endpoint listing", endpoint="http://127.0.0.1:9000",
         url={"call": "listURL", "prefix": "dir/", "delimiter": "/"}),
    ours("IPv4 endpoint without port", endpoint="https://192.168.1.10", method="POST",
         url={"call": "deleteObjectsURL"}, contentType="application/xml", body=DELETE_BODY),
    ours("IPv6 endpoint is path-style", endpoint="http://[::1]:9000", url={"call": "objectURL", "key": "a.txt"}),
    ours("repeated header and query names", via="signer",
         url={"literal": "https://media.s3.eu-central-1.example.com/a.txt?tag=b&tag=a&tag=&x=%2B%20"},
         headers=[["X-Amz-Meta-Tag", "one"], ["x-amz-meta-tag", "  two  "]]),
    ours("other region and time", region="cn-hangzhou", time="2029-12-31T23:59:59Z",
         endpoint="https://oss-cn-hangzhou.example.com", url={"call": "objectURL", "key": "x/y.z"}),
]

QUERY_CASES = [
    doc("published presigned URL", expiresIn=86400, url={"call": "presignedDownloadURL", "key": "test.txt"},
        documentedSignature="aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404"),
    ours("presigned key with space, plus and non-ASCII", expiresIn=3600,
         url={"call": "presignedDownloadURL", "key": "photos/été 2024/a+b.jpg"}),
    ours("presigned over existing query items", expiresIn=600,
         url={"call": "presignedDownloadURL", "key": "img/a.png",
              "extraQuery": [["response-content-disposition", 'attachment; filename="a b.txt"'],
                             ["x-oss-process", "image/resize,w_200"]]}),
    ours("presigned with value-less item", expiresIn=1,
         url={"call": "presignedDownloadURL", "key": "v.bin",
              "extraQuery": [["torrent", None], ["versionId", "3/L4kqtJl40Nr8X8gdRQBpUMLUo"]]}),
    ours("presigned on endpoint with a port", endpoint="http://localhost:9000", expiresIn=604800,
         url={"call": "presignedDownloadURL", "key": "a.txt"}),
    ours("presigned on IPv4 endpoint", endpoint="http://127.0.0.1:9000", expiresIn=3600,
         url={"call": "presignedDownloadURL", "key": "dir/a b.txt", "extraQuery": [["max-requests", "5"]]}),
]


def main():
    cases = []
    for case in HEADER_CASES:
        case["form"] = "header"
        case["expected"] = sign_header_case(case)
        cases.append(case)
    for case in QUERY_CASES:
        case["form"] = "query"
        case["expected"] = sign_query_case(case)
        cases.append(case)
    for case in cases:
        documented = case.get("documentedSignature")
        if documented and case["expected"]["signature"] != documented:
            sys.exit(f"{case['name']}: botocore gives {case['expected']['signature']}, published {documented}")
    document = {
        "generator": f"generate_vectors.py with botocore {botocore.__version__}",
        "cases": cases,
    }
    (HERE / "vectors.json").write_text(json.dumps(document, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
    print(f"wrote {len(cases)} cases")


if __name__ == "__main__":
    main()
