// A websocket client for the frame's end-to-end tests. It connects to
// argv[2] offering the subprotocols of argv[3] (comma-separated, may be
// empty), prints every event as one JSON line, and, once the first message
// arrives, sends a GET to argv[4] (when given) and prints its answer. It
// exits once the connection has closed and that answer is in, or after 10
// seconds.
"use strict";
const http = require("http");
const WebSocket = require("ws");

const [url, protocols = "", logoutUrl] = process.argv.slice(2);
const print = (event) => process.stdout.write(JSON.stringify(event) + "\n");
const offered = protocols ? protocols.split(",") : undefined;

const ws = new WebSocket(url, offered);
const timer = setTimeout(() => {
  print({ event: "timeout" });
  process.exit(2);
}, 10000);

ws.on("open", () => print({ event: "open", protocol: ws.protocol }));
ws.on("unexpected-response", (req, res) => {
  let body = "";
  res.on("data", (chunk) => (body += chunk));
  res.on("end", () => {
    print({ event: "refused", status: res.statusCode, body });
    clearTimeout(timer);
    process.exit(0);
  });
});
ws.on("error", (err) => print({ event: "error", message: err.message }));

let asked = false;
let closed = false;
let answered = !logoutUrl;
const finish = () => {
  if (!closed || !answered) return;
  clearTimeout(timer);
  process.exit(0);
};
ws.on("message", (data, isBinary) => {
  print({ event: "message", text: data.toString(), binary: isBinary });
  if (!logoutUrl || asked) return;
  asked = true;
  http.get(logoutUrl, (res) => {
    let body = "";
    res.on("data", (chunk) => (body += chunk));
    res.on("end", () => {
      print({ event: "logout", status: res.statusCode, body });
      answered = true;
      finish();
    });
  });
});
ws.on("close", (code) => {
  print({ event: "close", code });
  closed = true;
  if (!asked) answered = true;
  finish();
});
