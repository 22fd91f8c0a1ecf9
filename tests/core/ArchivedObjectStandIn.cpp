/*
 * Answers every request to a loopback server as a bucket with one archived object would: a listing
 * and a HEAD describe it, a GET of it or any request carrying a copy source is refused 403, other
 * reads find nothing and writes succeed. changes() keeps only the recorded requests that are
 * neither GET nor HEAD.
 */
#include "ArchivedObjectStandIn.h"

namespace tarn::test {

namespace {

// The checks run in order and the first match answers, so a listing is recognised by its query
// before the method or target is looked at.
ScriptedAnswer answerArchived(const RecordedRequest& request) {
    const std::vector<HttpHeader> xml{{"Content-Type", "application/xml"}};
    if (request.method == "GET" && request.target.find("list-type=2") != std::string::npos) {
        return LoopbackHttpServer::answer(
            200, xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>cold</Name><Prefix></Prefix>"
            "<KeyCount>1</KeyCount><IsTruncated>false</IsTruncated><Contents><Key>cold.txt</Key>"
            "<LastModified>2024-05-01T08:30:00.000Z</LastModified><ETag>\"0cbc6611f5540bd0809a388dc95a615b\""
            "</ETag><Size>4</Size><StorageClass>GLACIER</StorageClass></Contents></ListBucketResult>");
    }
    // A copy is recognised by its header alone, whatever the method or target, so any request
    // carrying it is refused, even one naming another key.
    const bool copy = findHeader(request.headers, "x-amz-copy-source") != nullptr;
    if ((request.method == "GET" && request.target.ends_with("/cold.txt")) || copy) {
        return LoopbackHttpServer::answer(
            403, xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>InvalidObjectState</Code><Message>The "
            "operation is not valid for the object's storage class</Message><StorageClass>GLACIER</StorageClass>"
            "</Error>");
    }
    if (request.method == "HEAD" && request.target.ends_with("/cold.txt")) {
        // The object's own length, with no body after it.
        return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nETag: \"0cbc6611f5540bd0809a388dc95a615b\"\r\n"
                "Last-Modified: Wed, 01 May 2024 08:30:00 GMT\r\nx-amz-storage-class: GLACIER\r\n"
                "x-amz-meta-owner: ann\r\nContent-Length: 4\r\n\r\n"};
    }
    if (request.method == "HEAD" || request.method == "GET") {
        return LoopbackHttpServer::answer(404, xml, "<Error><Code>NoSuchKey</Code></Error>");
    }
    // What is left (a PUT without a copy source, a POST, a DELETE) succeeds with no body, and only
    // DELETE answers 204.
    return LoopbackHttpServer::answer(request.method == "DELETE" ? 204 : 200, {}, "");
}

}  // namespace

ArchivedObjectStandIn::ArchivedObjectStandIn() : m_server(answerArchived) {}

std::vector<std::string> ArchivedObjectStandIn::changes() const {
    std::vector<std::string> lines;
    for (const RecordedRequest& request : m_server.requests()) {
        if (request.method != "GET" && request.method != "HEAD") lines.push_back(request.method + " " + request.target);
    }
    return lines;
}

}  // namespace tarn::test
