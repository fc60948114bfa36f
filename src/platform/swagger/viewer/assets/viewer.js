// Lists the operations of the document beside this page (doc.json) by tag,
// with their parameters, bodies, answers and the record definitions they
// refer to. Everything from the document is written as text, never as markup.
(function () {
  "use strict";
  var METHODS = ["get", "put", "post", "delete", "patch", "head", "options"];

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function refName(ref) {
    return String(ref).replace(/^#\/definitions\//, "");
  }

  // A schema as a short text: record names, lists and combinations.
  function schemaText(schema) {
    if (!schema) return "";
    if (schema.$ref) return refName(schema.$ref);
    if (schema.allOf) return schema.allOf.map(schemaText).join(" + ");
    if (schema.type === "array") return "[" + schemaText(schema.items) + "]";
    if (schema.type === "object" && schema.properties) {
      return "{" + Object.keys(schema.properties).map(function (k) {
        return k + ": " + schemaText(schema.properties[k]);
      }).join(", ") + "}";
    }
    return schema.type || "";
  }

  // The schema text with each record name as a link to its definition.
  function schemaNode(schema) {
    var node = el("code");
    var text = schemaText(schema);
    var parts = text.split(/([A-Za-z_]+\.[A-Za-z_]+)/);
    parts.forEach(function (part, i) {
      if (i % 2 === 1) {
        var a = el("a", "ref", part);
        a.href = "#def-" + part;
        node.appendChild(a);
      } else if (part) {
        node.appendChild(document.createTextNode(part));
      }
    });
    return node;
  }

  function parametersTable(parameters) {
    var table = el("table");
    var head = el("tr");
    ["名称", "位置", "类型", "必填", "说明"].forEach(function (h) { head.appendChild(el("th", null, h)); });
    table.appendChild(head);
    parameters.forEach(function (p) {
      var row = el("tr");
      row.appendChild(el("td", null, p.name));
      row.appendChild(el("td", null, p["in"]));
      var type = el("td");
      type.appendChild(p.schema ? schemaNode(p.schema) : el("code", null, p.type || ""));
      row.appendChild(type);
      row.appendChild(el("td", null, p.required ? "是" : ""));
      row.appendChild(el("td", null, p.description || ""));
      table.appendChild(row);
    });
    return table;
  }

  function operationNode(path, method, op) {
    var details = el("details", "op");
    details.dataset.search = (method + " " + path + " " + (op.summary || "") + " " + (op.description || "")).toLowerCase();
    var summary = el("summary");
    summary.appendChild(el("span", "method " + (METHODS.indexOf(method) < 4 ? method : "other"), method));
    summary.appendChild(el("span", "path", path));
    summary.appendChild(el("span", "summary", op.summary || ""));
    if (op.security && op.security.length) {
      summary.appendChild(el("span", "lock", "需要令牌 " + op.security.map(function (s) { return Object.keys(s).join(","); }).join(" ")));
    }
    details.appendChild(summary);

    var body = el("div", "body");
    if (op.description) body.appendChild(el("p", null, op.description));
    if (op.consumes) body.appendChild(el("p", "note", "请求类型：" + op.consumes.join(", ")));
    if (op.parameters && op.parameters.length) {
      body.appendChild(el("h3", null, "参数"));
      body.appendChild(parametersTable(op.parameters));
    }
    Object.keys(op.responses || {}).forEach(function (code) {
      var answer = op.responses[code];
      body.appendChild(el("h3", null, "应答 " + code));
      if (answer.schema) body.appendChild(schemaNode(answer.schema));
      if (answer.description) body.appendChild(el("pre", null, answer.description));
    });
    details.appendChild(body);
    return details;
  }

  function renderOperations(doc, target) {
    var groups = {};
    var order = [];
    Object.keys(doc.paths || {}).forEach(function (path) {
      METHODS.forEach(function (method) {
        var op = doc.paths[path][method];
        if (!op) return;
        var tag = (op.tags && op.tags[0]) || "其他";
        if (!groups[tag]) { groups[tag] = []; order.push(tag); }
        groups[tag].push(operationNode(path, method, op));
      });
    });
    target.textContent = "";
    order.forEach(function (tag) {
      var section = el("section", "tag");
      var h = el("h2", null, tag);
      h.appendChild(el("span", "count", groups[tag].length));
      section.appendChild(h);
      groups[tag].forEach(function (node) { section.appendChild(node); });
      target.appendChild(section);
    });
  }

  function renderDefinitions(doc, target) {
    var names = Object.keys(doc.definitions || {});
    if (!names.length) return;
    target.appendChild(el("h2", null, "数据结构"));
    names.forEach(function (name) {
      var def = doc.definitions[name];
      var box = el("div", "definition");
      box.id = "def-" + name;
      box.appendChild(el("strong", null, name));
      var table = el("table");
      var required = def.required || [];
      Object.keys(def.properties || {}).forEach(function (prop) {
        var row = el("tr");
        row.appendChild(el("td", null, prop + (required.indexOf(prop) >= 0 ? " *" : "")));
        var type = el("td");
        type.appendChild(schemaNode(def.properties[prop]));
        row.appendChild(type);
        row.appendChild(el("td", null, def.properties[prop].description || ""));
        table.appendChild(row);
      });
      box.appendChild(table);
      target.appendChild(box);
    });
  }

  function applyFilter() {
    var words = document.getElementById("filter").value.toLowerCase().trim();
    document.querySelectorAll("section.tag").forEach(function (section) {
      var shown = 0;
      section.querySelectorAll("details.op").forEach(function (op) {
        var match = !words || op.dataset.search.indexOf(words) >= 0;
        op.classList.toggle("hidden", !match);
        if (match) shown++;
      });
      section.classList.toggle("hidden", shown === 0);
    });
  }

  var operations = document.getElementById("operations");
  fetch("doc.json", { headers: { Accept: "application/json" } })
    .then(function (res) {
      if (!res.ok) throw new Error("doc.json: HTTP " + res.status);
      return res.json();
    })
    .then(function (doc) {
      if (doc.info && doc.info.title) document.getElementById("title").textContent = doc.info.title;
      if (doc.info && doc.info.version) document.getElementById("version").textContent = doc.info.version;
      if (doc.info && doc.info.description) document.getElementById("description").textContent = doc.info.description;
      renderOperations(doc, operations);
      renderDefinitions(doc, document.getElementById("definitions"));
      document.getElementById("filter").addEventListener("input", applyFilter);
    })
    .catch(function (err) {
      operations.textContent = "";
      operations.appendChild(el("p", "error", "无法读取文档：" + err.message));
    });
})();
