// Who made each listed page, in a shared workspace: shown only when the
// workspace lives on a server, syncs, and has at least two members.
import { createContext, useContext } from "react";
import { useQuery } from "@tanstack/react-query";
import { listMembers, type Member } from "@/accounts/workspace-admin/requests";
import { membersKey } from "@/accounts/workspace-admin/queries";
import { initials, presenceColor } from "@/app/kit/presence";
import { useWorkspace } from "@/app/workspace-provider";

export const CreatorsContext = createContext<ReadonlyMap<string, Member> | null>(null);

/** The members by user id, or null when creators are not shown. */
export function useCreators(): ReadonlyMap<string, Member> | null {
  const { workspaceId, info, sync } = useWorkspace();
  const enabled = !!info.server && !!sync;
  const members = useQuery({
    queryKey: membersKey(workspaceId),
    queryFn: ({ signal }) => listMembers(workspaceId, signal),
    enabled,
    staleTime: 60000,
    retry: false,
  });
  if (!enabled || !members.data || members.data.length < 2) return null;
  return new Map(members.data.map((m) => [m.userId, m]));
}

export function CreatorAvatar({ userId }: { userId: string }) {
  const members = useContext(CreatorsContext);
  const member = userId ? members?.get(userId) : undefined;
  if (!member) return null;
  const name = member.name || member.email;
  return (
    <span
      title={`Created by ${name}`}
      data-creator={member.userId}
      className="inline-flex size-5 shrink-0 items-center justify-center rounded-full text-[10px] font-medium text-white"
      style={{ background: presenceColor(member.userId) }}
    >
      {initials(name)}
    </span>
  );
}
