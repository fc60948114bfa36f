# The figures by which the admin API document is checked, as one object.
def operations: [.paths | to_entries[] | .key as $path | .value | to_entries[] | {path: $path, method: .key, op: .value}];
def refs: [.paths | .. | objects | .["$ref"]? | strings | sub("^#/definitions/"; "")] | unique;
{
  swagger: .swagger,
  paths: (.paths | length),
  operations: (operations | length),
  methods: (operations | group_by(.method) | map({(.[0].method): length}) | add),
  tags: (operations | group_by(.op.tags[0] // "") | map({(.[0].op.tags[0] // ""): length}) | add),
  definitions: (.definitions | length),
  referenced: (refs | length),
  dangling: (refs - (.definitions | keys)),
  unreferenced: ((.definitions | keys) - refs),
  without_bearer: [operations[] | select([.op.security[]? | has("Bearer")] | any | not) | "\(.method | ascii_upcase) \(.path)"],
  one_200_answer: ([operations[] | select((.op.responses | keys) == ["200"])] | length),
  json_bodies: ([operations[] | select(.op.consumes == ["application/json"])] | length),
  multipart: [operations[] | select(.op.consumes == ["multipart/form-data"]) | "\(.method | ascii_upcase) \(.path)"],
  summaries: ([operations[] | select((.op.summary | length) > 0 and (.op.description | length) > 0)] | length),
  response: (.definitions["response.Response"].properties | map_values(.type)),
  page: (.definitions["response.Page"].properties | map_values(.type)),
  login_required: (.definitions["handler.Login"].required | sort),
  login_types: (.definitions["handler.Login"].properties | map_values(.type) | [.[]] | unique),
  info: .info, host: .host, basePath: .basePath, schemes: .schemes,
  security_definitions: has("securityDefinitions"),
  top_keys: keys_unsorted,
  catalogue: ([operations[] | "\(.op.tags[0] // "-") \(.method | ascii_upcase) \(.path)"] | sort)
}
