// The editor's portal layer: draws the React views of node views and the
// host's embedded blocks inside the editor's React tree.
import { createPortal } from "react-dom";
import { memo, type ReactNode } from "react";
import { useObservable, type Observable } from "@/app/kit/observable";
import type { EditorRuntime, BlockPortal } from "../runtime";
import { EmbeddedBlockContent, type HostedBlock } from "./embedded";

const Portal = memo(function Portal({ content }: { content: Observable<ReactNode> }) {
  return <>{useObservable(content)}</>;
});

const Hosted = function Hosted({ block, runtime }: { block: HostedBlock; runtime: EditorRuntime }) {
  return createPortal(<EmbeddedBlockContent block={block} runtime={runtime} />, block.area);
};

export function EditorPortals({ runtime }: { runtime: EditorRuntime }) {
  const portals = useObservable(runtime.portals.entries);
  const databases = useObservable(runtime.databaseHosts.entries);
  const frames = useObservable(runtime.canvasFrameHosts.entries);
  const tasks = useObservable(runtime.dailyTasksHosts.entries);
  const out: ReactNode[] = [];
  portals.forEach((p: BlockPortal, key) => out.push(createPortal(<Portal content={p.content} />, p.area, key)));
  for (const registry of [databases, frames, tasks])
    registry.forEach((block, key) => out.push(<Hosted key={key} block={block} runtime={runtime} />));
  return <>{out}</>;
}
