// Validation of a block tree against the page schema.
import type { Node as PMNode, Schema } from "@tiptap/pm/model";
import { pageSchema } from "./schema";
import type { JsonNode } from "./types";

// The schema fills missing attributes and drops unknown ones when building
// nodes, so unknown names are looked for in the record itself.
function checkAttrNames(schema: Schema, node: JsonNode): void {
  const type = schema.nodes[node.type];
  if (type && node.attrs) {
    for (const name of Object.keys(node.attrs)) {
      if (!(name in type.spec.attrs!)) throw new RangeError(`Unsupported attribute ${name} for node of type ${node.type}`);
    }
  }
  for (const mark of node.marks ?? []) {
    const markType = schema.marks[mark.type];
    if (!markType || !mark.attrs) continue;
    for (const name of Object.keys(mark.attrs)) {
      if (!(name in (markType.spec.attrs ?? {}))) throw new RangeError(`Unsupported attribute ${name} for mark of type ${mark.type}`);
    }
  }
  for (const child of node.content ?? []) checkAttrNames(schema, child);
}

/**
 * The tree as a schema node; throws the schema's message when a node, mark,
 * attribute or content is not allowed.
 */
export function checkPageDoc(tree: JsonNode): PMNode {
  if (tree === null || typeof tree !== "object") throw new RangeError("Invalid input for Node.fromJSON");
  const schema = pageSchema();
  const node = schema.nodeFromJSON(tree);
  if (node.type.name !== "doc") throw new RangeError(`Expected a doc node, got ${node.type.name}`);
  node.check();
  checkAttrNames(schema, tree);
  return node;
}
